#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/options.hpp"

// What is wrong with a --help text's option list, against the options that
// the parser accepts: each must begin exactly one of the lines that start
// with "  --", and each such line must name one of them. Empty when right.
inline std::vector<std::string> help_option_problems(const std::string& help) {
  std::vector<std::string_view> accepted;
  for (const talvorin::CommandLineOption& option : talvorin::command_line_options()) {
    accepted.push_back(option.spelling);
  }
  accepted.push_back(talvorin::help_option);
  accepted.push_back(talvorin::version_option);

  std::vector<std::string> listed;  // the first word of each option line
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("  --")) listed.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  // "--runs=" is listed as "--runs=N", "--runs" as itself.
  const auto names = [](std::string_view spelling, std::string_view word) {
    return spelling.ends_with('=') ? word.starts_with(spelling) : word == spelling;
  };

  std::vector<std::string> problems;
  for (const std::string_view spelling : accepted) {
    const auto count = std::count_if(listed.begin(), listed.end(), [&](const std::string& word) {
      return names(spelling, word);
    });
    if (count != 1) {
      problems.push_back(std::string(spelling) + " is listed " + std::to_string(count) + " times");
    }
  }
  for (const std::string& word : listed) {
    bool known = false;
    for (const std::string_view spelling : accepted) known = known || names(spelling, word);
    if (!known) problems.push_back(word + " is no option");
  }
  return problems;
}
