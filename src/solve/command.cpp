#include "solve/command.hpp"

#include <charconv>
#include <cmath>

#include "report/text_format.hpp"

namespace talvorin {

namespace {

enum class ValueKind { number, not_finite, null, other };

struct Value {
  ValueKind kind = ValueKind::other;
  double number = 0.0;
};

// A reader of one JSON object, just strict enough for a solver's line: it
// walks the text once and never reads past its end.
class ObjectReader {
 public:
  explicit ObjectReader(std::string_view text) : text_(text) {}

  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool take(char c) {
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool at_end() {
    skip_blanks();
    return at_ == text_.size();
  }

  // A string's text with its escapes kept as written: the member names we
  // look for have none.
  std::optional<std::string_view> string() {
    if (!take('"')) return std::nullopt;
    const std::size_t first = at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') ++at_;
      ++at_;
    }
    if (at_ >= text_.size()) return std::nullopt;
    return text_.substr(first, at_++ - first);
  }

  // A member's value: a number (an out-of-range one is not finite), null,
  // or anything else JSON allows, skipped. None when it is no JSON value.
  std::optional<Value> value() {
    skip_blanks();
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '-' || (c >= '0' && c <= '9')) {
      double number = 0.0;
      const char* first = text_.data() + at_;
      const auto [stop, error] = std::from_chars(first, text_.data() + text_.size(), number);
      if (error == std::errc::result_out_of_range) {
        // Past the range of a double: 1e999. from_chars still says where it ends.
        at_ += static_cast<std::size_t>(stop - first);
        return Value{ValueKind::not_finite, 0.0};
      }
      if (error != std::errc()) return std::nullopt;
      at_ += static_cast<std::size_t>(stop - first);
      return Value{std::isfinite(number) ? ValueKind::number : ValueKind::not_finite, number};
    }
    if (text_.substr(at_).starts_with("null")) {
      at_ += 4;
      return Value{ValueKind::null, 0.0};
    }
    // NaN and Infinity are no JSON, but some writers print them for a number.
    const struct {
      std::string_view text;
      ValueKind kind;
    } words[] = {{"true", ValueKind::other},
                 {"false", ValueKind::other},
                 {"NaN", ValueKind::not_finite},
                 {"Infinity", ValueKind::not_finite}};
    for (const auto& word : words) {
      if (text_.substr(at_).starts_with(word.text)) {
        at_ += word.text.size();
        return Value{word.kind, 0.0};
      }
    }
    if (c == '"') {
      if (!string()) return std::nullopt;
      return Value{ValueKind::other, 0.0};
    }
    if (c == '[' || c == '{') {
      if (!skip_nested()) return std::nullopt;
      return Value{ValueKind::other, 0.0};
    }
    return std::nullopt;
  }

 private:
  // An array or object, skipped by its brackets, strings walked whole so
  // that a bracket inside one does not count.
  bool skip_nested() {
    std::size_t depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        if (!string()) return false;
        continue;
      }
      ++at_;
      if (c == '[' || c == '{') ++depth;
      if ((c == ']' || c == '}') && --depth == 0) return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

std::string figure_text(double value) { return format_bounded(32, "%.6g", value); }

// Why a member's value is not the finite number it must be, or nothing.
std::optional<std::string> number_fault(const char* name, const std::optional<Value>& value) {
  if (!value) return std::nullopt;
  if (value->kind == ValueKind::not_finite) {
    return std::string("the command's ") + name + " is not a finite number";
  }
  if (value->kind != ValueKind::number) {
    return std::string("the command's ") + name + " is not a number";
  }
  return std::nullopt;
}

// The solve time a line's "solve_s" and "resolution_s" give, or the fault.
SolverLineReading timed_reading(const Value& solve_s, const std::optional<Value>& resolution_s) {
  SolverLineReading reading;
  std::optional<double> resolution;
  if (resolution_s) {
    if (resolution_s->kind != ValueKind::number || resolution_s->number <= 0) {
      reading.fault = "the command's resolution_s is not a positive finite number";
      return reading;
    }
    resolution = resolution_s->number;
  }
  const std::string clock =
      resolution ? " (its clock resolves " + figure_text(*resolution) + " s)" : std::string();
  if (solve_s.kind == ValueKind::null) {
    reading.fault = "the command reports a solve too short for its clock" + clock;
  } else if (const std::optional<std::string> fault = number_fault("solve_s", solve_s)) {
    reading.fault = *fault;
  } else if (solve_s.number < 0) {
    reading.fault = "the command's solve_s is negative (" + figure_text(solve_s.number) + ")";
  } else if (solve_s.number == 0) {
    reading.fault = "the command reports a solve of 0 s, too short for its clock" + clock;
  } else if (resolution && solve_s.number < 10 * *resolution) {
    reading.fault = "the command's solve_s " + figure_text(solve_s.number) +
                    " is under ten times its clock's resolution (" + figure_text(*resolution) +
                    " s)";
  } else {
    reading.figures = SolverLine{solve_s.number, std::nullopt, std::nullopt};
  }
  return reading;
}

}  // namespace

std::string shell_script_for(std::string_view command_template) {
  std::string script;
  bool placed = false;
  for (std::size_t i = 0; i < command_template.size(); ++i) {
    if (command_template.substr(i).starts_with("{}")) {
      script += "\"$1\"";
      placed = true;
      ++i;
    } else {
      script += command_template[i];
    }
  }
  if (!placed) script += " \"$1\"";
  return script;
}

SolverLineReading read_solver_line(std::string_view line) {
  SolverLineReading reading;
  ObjectReader reader(line);
  // Only a JSON object that names solve_s claims to be a solver's line.
  if (!reader.take('{') || line.find("\"solve_s\"") == std::string_view::npos) return reading;
  std::optional<Value> solve_s;
  std::optional<Value> resolution_s;
  std::optional<Value> objective;
  std::optional<Value> iterations;
  bool whole = reader.take('}');
  while (!whole) {
    const std::optional<std::string_view> name = reader.string();
    const std::optional<Value> value =
        name && reader.take(':') ? reader.value() : std::optional<Value>();
    if (!value) break;
    if (*name == "solve_s") solve_s = value;
    if (*name == "resolution_s") resolution_s = value;
    if (*name == "objective") objective = value;
    if (*name == "iterations") iterations = value;
    if (!reader.take(',')) {
      whole = reader.take('}');
      break;
    }
  }
  whole = whole && reader.at_end();
  if (!whole || !solve_s) {
    reading.fault = "the command's last line names solve_s but is not a JSON object holding it";
    return reading;
  }
  if (const std::optional<std::string> fault = number_fault("objective", objective)) {
    reading.fault = *fault;
    return reading;
  }
  if (iterations &&
      (iterations->kind != ValueKind::number || iterations->number < 0 ||
       iterations->number >= 1e15 || iterations->number != std::floor(iterations->number))) {
    reading.fault = "the command's iterations is not a whole number from 0";
    return reading;
  }
  reading = timed_reading(*solve_s, resolution_s);
  if (reading.figures) {
    if (objective) reading.figures->objective = objective->number;
    if (iterations) reading.figures->iterations = static_cast<std::int64_t>(iterations->number);
  }
  return reading;
}

}  // namespace talvorin
