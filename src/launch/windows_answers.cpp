#include "launch/windows_answers.hpp"

#include <algorithm>
#include <cstdio>

#include <string_view>
#include "launch/utf16.hpp"

namespace talvorin {

bool waits_for_enter(const ConsoleSituation& console) {
  return console.parent_is_explorer && console.alone_in_console && console.input_is_console &&
         console.has_window && console.window_visible && console.interactive_station &&
         !console.under_wine;
}

std::string console_hold_prompt() {
  return "Press Enter or close this window to end; it closes by itself in " +
         std::to_string(console_hold_limit.count()) + " minutes.\n";
}

bool names_explorer(std::string_view image_name) {
  constexpr std::string_view explorer = "explorer.exe";
  if (image_name.size() != explorer.size()) return false;
  for (std::size_t i = 0; i < explorer.size(); ++i) {
    char c = image_name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != explorer[i]) return false;
  }
  return true;
}

bool is_balanced_plan(const SchemeGuid& active, std::optional<std::uint32_t> active_personality,
                      std::optional<std::uint32_t> balanced_personality) {
  if (active == balanced_scheme) return true;
  return active_personality && balanced_personality && *active_personality == *balanced_personality;
}

std::string balanced_plan_name(const std::optional<SchemeGuid>& overlay) {
  if (!overlay) return "Balanced";
  if (*overlay == best_performance_overlay) return "Best performance";
  if (*overlay == best_power_efficiency_overlay) return "Balanced (Best power efficiency)";
  if (*overlay == SchemeGuid{} || *overlay == balanced_scheme)
    return "Balanced (Better performance)";
  return "Balanced";
}

Fact<std::string> plan_name_from_friendly_name(std::span<const char16_t> buffer,
                                               std::size_t size_bytes) {
  const std::span<const char16_t> written =
      buffer.first(std::min(buffer.size(), size_bytes / sizeof(char16_t)));
  const auto end = std::find(written.begin(), written.end(), u'\0');
  std::string utf8 =
      utf8_from_utf16(written.first(static_cast<std::size_t>(end - written.begin())));
  if (utf8.empty()) return {std::nullopt, "the active power plan has no name"};
  return {std::move(utf8), {}};
}

Fact<std::int32_t> vbs_fact_from_status(std::optional<std::int32_t> status) {
  if (!status) return {std::nullopt, "VirtualizationBasedSecurityStatus is not a number"};
  return {*status, {}};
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
