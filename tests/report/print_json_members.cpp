// Prints the JSON line's members from the product's table, one
// "name kind" line each, in the line's order, for check_json_members.py.
#include <cstdio>

#include "report/json_line.hpp"

int main() {
  for (const talvorin::JsonLineMember& member : talvorin::json_line_members()) {
    std::printf("%s %s\n", member.name, talvorin::json_value_kind(member));
  }
  return 0;
}
