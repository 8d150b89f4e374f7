#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the launcher makes of the Windows interfaces' answers: plain functions
// over plain values, so that every build tests them; the calls themselves are
// in gather_windows.cpp.
namespace talvorin {

// What the launcher learns about the console it runs in, after the report.
struct ConsoleSituation {
  bool alone_in_console = false;     // GetConsoleProcessList counts this process only
  bool input_is_console = false;     // GetConsoleMode succeeds on standard input
  bool has_window = false;           // GetConsoleWindow names a window
  bool window_visible = false;       // IsWindowVisible of that window
  bool interactive_station = false;  // the window station has WSF_VISIBLE
  bool parent_is_explorer = false;   // the parent process's image is explorer.exe
  bool under_wine = false;
};

// Whether to wait for Enter before the console closes: only when Explorer
// started this process (a double-click), in a console opened for it alone
// that someone can see and type into. Task Scheduler and services also give
// a program a console of its own, and a task set to "Run only when user is
// logged on" even a visible one on the interactive window station, so the
// parent decides; the wait itself ends after console_hold_limit.
bool waits_for_enter(const ConsoleSituation& console);

// How long the window waits for Enter before it closes by itself, so that no
// start that only looks like a double-click can hold the process for ever.
inline constexpr std::chrono::minutes console_hold_limit{10};

// What the waiting window says.
std::string console_hold_prompt();

// Whether a process image name (PROCESSENTRY32W.szExeFile, as UTF-8) is
// Explorer's, in any letter case.
bool names_explorer(std::string_view image_name);

// A GUID as Windows lays it out.
struct SchemeGuid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};
  bool operator==(const SchemeGuid&) const = default;
};

// The built-in Balanced plan, 381b4222-f694-41f0-9685-ff5bb260df2e
// (GUID_TYPICAL_POWER_SAVINGS).
inline constexpr SchemeGuid balanced_scheme{
    0x381B4222, 0xF694, 0x41F0, {0x96, 0x85, 0xFF, 0x5B, 0xB2, 0x60, 0xDF, 0x2E}};

// Whether the active power plan is to be passed as "Balanced": the built-in
// Balanced plan, whatever name the display language gives it, and a plan of
// the user's whose personality (the GUID_POWERSCHEME_PERSONALITY setting) is
// the built-in plan's. Personalities that could not be read match nothing.
bool is_balanced_plan(const SchemeGuid& active, std::optional<std::uint32_t> active_personality,
                      std::optional<std::uint32_t> balanced_personality);

// What IEnumWbemClassObject::Next returns when its wait ran out (WBEM_S_TIMEDOUT).
inline constexpr std::int32_t wbem_timed_out = 0x0004'0004;

// Why a WMI query of `class_name` gave no row, from what Next returned: it
// timed out, the class has no instance (a success code, WBEM_S_FALSE), or
// the call failed.
std::string why_no_wmi_row(std::int32_t result, const std::string& class_name);

}  // namespace talvorin
