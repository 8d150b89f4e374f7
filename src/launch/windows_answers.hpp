#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "launch/facts.hpp"

// What the launcher makes of the Windows interfaces' answers: plain functions
// over plain values, so that every build tests them; the calls themselves are
// in os_launch_windows.cpp.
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

// The power-mode slider's overlays on the Balanced plan (Windows 10 1709 and
// later), as PowerGetEffectiveOverlayScheme reports them; the default mode,
// Better performance, has no overlay and reads as the zero GUID or as the
// Balanced plan itself.
inline constexpr SchemeGuid best_power_efficiency_overlay{
    0x961CC777, 0x2547, 0x4F9D, {0x81, 0x74, 0x7D, 0x86, 0x18, 0x1B, 0x8A, 0x7A}};
inline constexpr SchemeGuid best_performance_overlay{
    0xDED574B5, 0x45A0, 0x4F42, {0x87, 0x37, 0x46, 0x34, 0x5C, 0x09, 0xC2, 0x38}};

// The name passed for a Balanced plan: "Best performance" when the slider
// is there, which leaves nothing to warn about; "Balanced (Better
// performance)" or "Balanced (Best power efficiency)" for the other modes,
// so that the warning fires and the launcher's line says which mode; and
// "Balanced" when the overlay could not be read or is one Windows does not
// document.
std::string balanced_plan_name(const std::optional<SchemeGuid>& overlay);

// A plan's name from the buffer PowerReadFriendlyName filled: UTF-16 code
// units, zero-terminated as documented, but read only up to `size_bytes` (the
// size it wrote back) and the first zero, so that a name without its zero or
// with an odd byte count reads safely. An empty name is no name.
Fact<std::string> plan_name_from_friendly_name(std::span<const char16_t> buffer,
                                               std::size_t size_bytes);

// The VBS state from Win32_DeviceGuard.VirtualizationBasedSecurityStatus,
// already converted to a 32-bit integer: 0 off, 1 enabled, 2 running; any
// other value is passed on as it is, for the benchmark to ignore.
// (the values of
// https://learn.microsoft.com/en-us/dotnet/api/microsoft.powershell.commands.deviceguardsmartstatus)
Fact<std::int32_t> vbs_fact_from_status(std::optional<std::int32_t> status);

// What IEnumWbemClassObject::Next returns when its wait ran out (WBEM_S_TIMEDOUT).
inline constexpr std::int32_t wbem_timed_out = 0x0004'0004;

// Why a WMI query of `class_name` gave no row, from what Next returned: it
// timed out, the class has no instance (a success code, WBEM_S_FALSE), or
// the call failed.
std::string why_no_wmi_row(std::int32_t result, const std::string& class_name);

}  // namespace talvorin
