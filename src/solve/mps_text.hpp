#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvorin {

// The most a model file may hold, compressed or not, and the most its text
// may grow to when decompressed: a larger one, or a small file that
// decompresses past it, is refused rather than read until memory runs out.
inline constexpr std::size_t mps_text_limit = std::size_t{1} << 30;

// CLP's MPS reader copies each line and each field into buffers of fixed
// size (160 bytes for a field) without checking; these limits keep every
// line and field well inside them.
inline constexpr std::size_t mps_line_limit = 255;
inline constexpr std::size_t mps_field_limit = 127;

// A model's text as CLP's reader is to see it.
struct CheckedMps {
  std::string text;       // the file's text, its OBJSENSE section made comments
  bool maximise = false;  // OBJSENSE said MAX or MAXIMIZE
};

// Whether `bytes` begin as a gzip stream does.
bool is_gzip(std::string_view bytes);

// The text of a gzip stream (one or several members). Throws
// std::runtime_error with the reason when it is damaged, cut short, or
// decompresses to more than `limit` bytes; it stops there, without reading
// the rest.
std::string gunzip_bounded(std::string_view bytes, std::size_t limit);

// Checks a model file's text before CLP's reader sees it, and reads its
// OBJSENSE section, which CLP's reader would ignore when its value stands on
// a line of its own. Throws std::runtime_error with the reason, which names
// no file, when the text holds a NUL byte, a byte that is not printable
// ASCII (tabs and line ends aside), or a line or field past the limits,
// does not begin with NAME, holds a fixed-format line that CLP's reader
// crashes on, or is no linear program: integer markers ('MARKER'), integer or
// semi-continuous bound types (BV, LI, UI, SC), special ordered sets, or a
// quadratic or conic section.
CheckedMps check_mps_text(std::string text);

}  // namespace talvorin
