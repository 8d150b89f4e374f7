#include "launch/windows_answers.hpp"

#include <cstdio>

namespace talvorin {

bool waits_for_enter(const ConsoleSituation& console) {
  return console.alone_in_console && console.input_is_console && console.has_window &&
         console.window_visible && console.interactive_station && !console.under_wine;
}

bool is_balanced_plan(const SchemeGuid& active, std::optional<std::uint32_t> active_personality,
                      std::optional<std::uint32_t> balanced_personality) {
  if (active == balanced_scheme) return true;
  return active_personality && balanced_personality && *active_personality == *balanced_personality;
}

std::string why_no_wmi_row(std::int32_t result, const std::string& class_name) {
  if (result == wbem_timed_out) return "WMI timed out reading " + class_name;
  // Success codes (the high bit clear) with no row: the class exists but has no instance.
  if (result >= 0) return "no instance of " + class_name;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX",
                static_cast<unsigned long>(static_cast<std::uint32_t>(result)));
  return "reading " + class_name + " failed with " + code;
}

}  // namespace talvorin
