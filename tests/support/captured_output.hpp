#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/read_all.hpp"

// What a call wrote to the two streams it was given, and what it returned.
struct CapturedOutput {
  int status = 0;
  std::string out;
  std::string err;
};

// Calls run(out, err) with two temporary files standing in for stdout and
// stderr.
template <typename Run>
CapturedOutput capture_output(Run run) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_NE(out, nullptr);
  EXPECT_NE(err, nullptr);
  if (out == nullptr || err == nullptr) return {-1, {}, {}};
  CapturedOutput captured;
  captured.status = run(out, err);
  captured.out = read_all(out);
  captured.err = read_all(err);
  std::fclose(out);
  std::fclose(err);
  return captured;
}

// The lines of `text` that start with `prefix`, whole and in order.
inline std::vector<std::string> lines_starting_with(std::string_view text,
                                                    std::string_view prefix) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.starts_with(prefix)) lines.emplace_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}
