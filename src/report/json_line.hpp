#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "report/report.hpp"

namespace talvorin {

// A member's value as the line writes it: an escaped string, an integer, a
// number with one decimal (null when it is not finite), true/false, or a list
// of escaped strings.
using JsonValue =
    std::variant<std::string_view, std::int32_t, double, bool, std::span<const std::string>>;

// The line's "format_version". Members added at the end keep it, so a reader
// that knows a version reads every later line of it; a member removed,
// renamed, moved or holding another kind of value raises it.
inline constexpr std::int32_t json_format_version = 1;

// One member of the JSON line: its name and where its value comes from.
struct JsonLineMember {
  const char* name;
  JsonValue (*value)(const Report& report);
};

// The members of the JSON line, in the order it writes them: the one list of
// them, which the tests and talvorin-report's check read too.
std::span<const JsonLineMember> json_line_members();

// What a member holds, as tools name it: "text", "integer", "decimal",
// "boolean" or "list" (of texts).
const char* json_value_kind(const JsonLineMember& member);

// The line's first members, those that describe the machine ("cpu",
// "logical_cpus", "mem_gb", "is_vm"), written by the same rows and joined by
// commas, without braces: other programs' lines about this machine begin so.
std::string format_machine_members(const SystemInfo& system);

// The one-line JSON object for scripts, line feed included.
std::string format_json_line(const Report& report);

}  // namespace talvorin
