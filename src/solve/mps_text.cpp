#include "solve/mps_text.hpp"

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/text.hpp"

namespace talvorin {

namespace {

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t begin = line.find_first_not_of(" \t", at);
    if (begin == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t", begin), line.size());
    fields.push_back(line.substr(begin, end - begin));
    at = end;
  }
  return fields;
}

[[noreturn]] void refuse(std::size_t line_number, const std::string& why) {
  throw std::runtime_error("line " + std::to_string(line_number) + ": " + why);
}

[[noreturn]] void not_linear(std::size_t line_number, const std::string& why) {
  refuse(line_number, "not a linear program: " + why);
}

bool among(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Reads OBJSENSE's value; true for a maximum.
bool maximise_from(std::string_view value, std::size_t line_number) {
  if (among(value, {"MAX", "MAXIMIZE", "MAXIMISE"})) return true;
  if (among(value, {"MIN", "MINIMIZE", "MINIMISE"})) return false;
  refuse(line_number, "OBJSENSE takes MIN or MAX, not '" + std::string(value) + "'");
}

// Where each line of `text` begins and ends (without its line feed).
struct Line {
  std::size_t begin;
  std::size_t end;
};

std::vector<Line> lines_of(const std::string& text) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t feed = text.find('\n', begin);
    const std::size_t end = feed == std::string::npos ? text.size() : feed;
    lines.push_back({begin, end});
    begin = end + 1;
  }
  return lines;
}

// The line made a comment, its length kept, so that CLP's line numbers stay
// those of the file.
void comment_out(std::string& text, const Line& line) {
  if (line.end > line.begin) text[line.begin] = '*';
}

// Where CLP's reader takes the field that starts at `at` to end: at the
// next blank, a lone sign running on to the end of the field after it;
// npos when the field runs to the end of the line.
std::size_t field_end(std::string_view line, std::size_t at) {
  const std::size_t blank = line.find_first_of(" \t", at);
  if (blank == std::string_view::npos) return blank;
  if (blank - at == 1 && (line[at] == '+' || line[at] == '-')) {
    const std::size_t next = line.find_first_not_of(" \t", blank);
    if (next == std::string_view::npos) return next;
    return field_end(line, next);
  }
  return blank;
}

// CLP's reader of fixed-format files takes a field in column 15 or 40 to be
// an eight-character name, and when it is longer and ends the line, it
// follows a null pointer.
bool has_long_name_ending_at_fixed_column(std::string_view line) {
  // The reader drops trailing blanks and tabs first.
  line = line.substr(0, line.find_last_not_of(" \t") + 1);
  for (const std::size_t column : {std::size_t{14}, std::size_t{39}}) {
    if (line.size() <= column + 8) continue;
    const bool starts_there = line[column] != ' ' && line[column] != '\t' &&
                              (line[column - 1] == ' ' || line[column - 1] == '\t');
    const bool longer = line[column + 8] != ' ' && line[column + 8] != '\t';
    if (starts_there && longer && field_end(line, column) == std::string_view::npos) return true;
  }
  return false;
}

// CLP's reader of fixed-format files expands the tabs of a BOUNDS line to
// the columns 2, 5, 15 and 25; a tab past column 25 pads the line to 1,000
// bytes, past its buffer, and a line of more than 80 bytes fails its
// assertion. The line as expanded, or nothing when it cannot take the line.
std::optional<std::string> bounds_line_as_expanded(std::string_view line) {
  if (line.find('\t') == std::string_view::npos) return std::string(line);
  // The reader drops trailing blanks and tabs first.
  const std::string_view kept = line.substr(0, line.find_last_not_of(" \t") + 1);
  if (kept.size() > 80) return std::nullopt;
  constexpr std::size_t stops[] = {1, 4, 14, 24};
  std::string expanded;
  std::size_t stop = 0;
  for (const char c : kept) {
    if (c != '\t') {
      expanded += c;
      continue;
    }
    while (stop < std::size(stops) && expanded.size() >= stops[stop]) ++stop;
    if (stop == std::size(stops)) return std::nullopt;
    expanded.resize(stops[stop], ' ');
  }
  return expanded;
}

// The first line that CLP's reader takes for a card rather than a comment,
// or nothing when every line is a comment.
std::optional<std::size_t> first_card(const std::string& text, const std::vector<Line>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].end == lines[i].begin) return i;
    const char first = text[lines[i].begin];
    if (first != '*' && first != '#') return i;
  }
  return std::nullopt;
}

// Whether the first card asks CLP's reader for free format, as it reads it:
// a NAME card (or TIME, BASIS or STOCH) with FREE or VALUES anywhere after
// the name that starts from its sixth byte.
bool asks_for_free_format(std::string_view card) {
  if (!card.starts_with("NAME") && !card.starts_with("TIME") && !card.starts_with("BASIS") &&
      !card.starts_with("STOCH")) {
    return false;
  }
  const std::size_t name = card.find_first_not_of(" \t", 5);
  if (name == std::string_view::npos) return false;
  const std::size_t after = card.find_first_of(" \t", name);
  if (after == std::string_view::npos) return false;
  const std::string_view rest = card.substr(after);
  return rest.find("FREE") != std::string_view::npos ||
         rest.find("VALUES") != std::string_view::npos;
}

}  // namespace

bool is_gzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

std::string gunzip_bounded(std::string_view bytes, std::size_t limit) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer, not a raw zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  std::string text;
  std::vector<char> chunk(64 * 1024);
  const auto* next = reinterpret_cast<const Bytef*>(bytes.data());
  std::size_t left = bytes.size();
  int status = Z_OK;
  try {
    for (;;) {
      // zlib counts in unsigned int; feed it at most that much at a time.
      const auto feed = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
      stream.next_in = const_cast<Bytef*>(next);
      stream.avail_in = feed;
      stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
      stream.avail_out = static_cast<uInt>(chunk.size());
      status = inflate(&stream, Z_NO_FLUSH);
      const std::size_t used = feed - stream.avail_in;
      next += used;
      left -= used;
      const std::size_t produced = chunk.size() - stream.avail_out;
      if (produced > limit - text.size()) {
        throw std::runtime_error("it decompresses to more than " + std::to_string(limit) +
                                 " bytes, the limit");
      }
      text.append(chunk.data(), produced);
      if (status == Z_STREAM_END) {
        // Another member may follow, as `cat a.gz b.gz` makes.
        if (left == 0) break;
        if (inflateReset(&stream) != Z_OK) throw std::runtime_error("damaged gzip data");
        continue;
      }
      // No progress with room to write: the input ended mid-stream.
      if (status == Z_BUF_ERROR && produced == 0) throw std::runtime_error("gzip data cut short");
      if (status != Z_OK && status != Z_BUF_ERROR) {
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        throw std::runtime_error("damaged gzip data");
      }
    }
  } catch (...) {
    inflateEnd(&stream);
    throw;
  }
  inflateEnd(&stream);
  return text;
}

CheckedMps check_mps_text(std::string text) {
  if (text.find('\0') != std::string::npos) {
    throw std::runtime_error("no MPS text: it holds a NUL byte");
  }
  CheckedMps checked;
  const std::vector<Line> lines = lines_of(text);
  std::string_view section;
  const std::optional<std::size_t> card = first_card(text, lines);
  const bool fixed_format =
      !card || !asks_for_free_format(std::string_view(text).substr(
                   lines[*card].begin, lines[*card].end - lines[*card].begin));
  bool sense_pending = false;  // OBJSENSE's value is on a line of its own
  std::size_t sense_line = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t number = i + 1;
    std::string_view line(text.data() + lines[i].begin, lines[i].end - lines[i].begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > mps_line_limit) {
      refuse(number, "longer than " + std::to_string(mps_line_limit) +
                         " bytes, more than CLP's reader takes");
    }
    // CLP's reader takes a byte past 127 or a control byte for the end of
    // a field and reads past it; model files are ASCII.
    const auto odd = std::find_if(line.begin(), line.end(), [](char c) {
      return c != '\t' &&
             (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126);
    });
    if (odd != line.end()) {
      const auto byte = static_cast<unsigned char>(*odd);
      constexpr const char* hex = "0123456789ABCDEF";
      refuse(number, std::string("a byte 0x") + hex[byte >> 4] + hex[byte & 15] +
                         ", which is not printable ASCII");
    }
    if (line.empty() || line.front() == '*') continue;
    const std::vector<std::string_view> fields = fields_of(line);
    if (fields.empty()) continue;
    const bool header = line.front() != ' ' && line.front() != '\t';
    // A NAME line's name runs to the end of the line.
    const std::size_t longest =
        header && fields[0] == "NAME"
            ? without_blanks(line.substr(4)).size()
            : std::max_element(fields.begin(), fields.end(), [](auto a, auto b) {
                return a.size() < b.size();
              })->size();
    if (longest > mps_field_limit) {
      refuse(number, "a name or value longer than " + std::to_string(mps_field_limit) +
                         " bytes, more than CLP's reader takes");
    }
    if (header) {
      if (sense_pending) refuse(sense_line, "OBJSENSE without MIN or MAX");
      section = fields[0];
      // CLP's reader knows a section by the start of its name.
      for (const char* quadratic : {"QUADOBJ", "QSECTION", "QMATRIX", "QCMATRIX"}) {
        if (section.starts_with(quadratic)) {
          not_linear(number,
                     "it has a quadratic objective or constraint (" + std::string(quadratic) + ")");
        }
      }
      if (section.starts_with("CSECTION")) not_linear(number, "it has a conic section (CSECTION)");
      if (section.starts_with("SOS")) not_linear(number, "it has special ordered sets (SOS)");
      if (section.starts_with("OBJSEN") && section != "OBJSENSE") {
        refuse(number, "an unknown section " + std::string(section));
      }
      if (section == "OBJSENSE") {
        if (fields.size() > 1) {
          checked.maximise = maximise_from(fields[1], number);
        } else {
          sense_pending = true;
          sense_line = number;
        }
        comment_out(text, lines[i]);
      }
      continue;
    }
    if (sense_pending) {
      checked.maximise = maximise_from(fields[0], number);
      sense_pending = false;
      comment_out(text, lines[i]);
      continue;
    }
    // CLP's reader looks for the word anywhere in a line, and then reads
    // the line as a marker, past its end when it is none.
    if (fixed_format) {
      std::optional<std::string> as_read(line);
      if (section.starts_with("BOUNDS")) as_read = bounds_line_as_expanded(line);
      if (!as_read) {
        refuse(number,
               "a tab past column 24, or in a line of more than 80 bytes, in a BOUNDS line, "
               "which CLP's reader of fixed-format files cannot take");
      }
      if (has_long_name_ending_at_fixed_column(*as_read)) {
        refuse(number,
               "a name of more than 8 bytes in column 15 or 40 that ends the line, "
               "which CLP's reader of fixed-format files cannot take");
      }
    }
    if (line.find("MARKER") != std::string_view::npos) {
      not_linear(number, "it marks integer columns ('MARKER')");
    }
    if (section == "BOUNDS" && among(fields[0], {"BV", "LI", "UI", "SC"})) {
      not_linear(number, "bound type " + std::string(fields[0]) + " makes a column integer");
    }
  }
  if (sense_pending) refuse(sense_line, "OBJSENSE without MIN or MAX");
  // CLP's reader reads a file whose first card is a section other than NAME
  // as a table of numbers in a format of its own, trusting the counts in it.
  // The first card is taken again, as the OBJSENSE lines are comments now.
  if (const std::optional<std::size_t> first = first_card(text, lines)) {
    if (!std::string_view(text).substr(lines[*first].begin).starts_with("NAME")) {
      refuse(*first + 1, "no NAME line first, which CLP's reader needs to read it as MPS");
    }
  }
  checked.text = std::move(text);
  return checked;
}

}  // namespace talvorin
