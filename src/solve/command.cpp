#include "solve/command.hpp"

#include <charconv>
#include <cmath>

namespace talvorin {

namespace {

// A reader of one flat JSON object, just strict enough for a solver's line:
// it walks the text once and never reads past its end.
class FlatObjectReader {
 public:
  explicit FlatObjectReader(std::string_view text) : text_(text) {}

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

  std::optional<double> number() {
    skip_blanks();
    double value = 0.0;
    const char* first = text_.data() + at_;
    const auto [stop, error] = std::from_chars(first, text_.data() + text_.size(), value);
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    at_ += static_cast<std::size_t>(stop - first);
    return value;
  }

  // true, false, null or a string: a value we skip.
  bool other_value() {
    skip_blanks();
    for (const std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_).starts_with(word)) {
        at_ += word.size();
        return true;
      }
    }
    return string().has_value();
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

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

std::optional<SolverLine> read_solver_line(std::string_view line) {
  FlatObjectReader reader(line);
  if (!reader.take('{')) return std::nullopt;
  std::optional<double> solve_s;
  std::optional<double> objective;
  std::optional<double> iterations;
  if (!reader.take('}')) {
    do {
      const std::optional<std::string_view> name = reader.string();
      if (!name || !reader.take(':')) return std::nullopt;
      std::optional<double>* into = *name == "solve_s"      ? &solve_s
                                    : *name == "objective"  ? &objective
                                    : *name == "iterations" ? &iterations
                                                            : nullptr;
      if (into != nullptr) {
        *into = reader.number();
        if (!*into) return std::nullopt;
      } else if (!reader.number() && !reader.other_value()) {
        return std::nullopt;
      }
    } while (reader.take(','));
    if (!reader.take('}')) return std::nullopt;
  }
  if (!reader.at_end() || !solve_s || *solve_s < 0) return std::nullopt;
  SolverLine figures;
  figures.solve_s = *solve_s;
  figures.objective = objective;
  if (iterations && *iterations >= 0 && *iterations < 1e15 &&
      *iterations == std::floor(*iterations)) {
    figures.iterations = static_cast<std::int64_t>(*iterations);
  }
  return figures;
}

}  // namespace talvorin
