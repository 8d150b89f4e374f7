#include "launch/windows_answers.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using talvorin::ConsoleSituation;
using talvorin::SchemeGuid;

// Started from Explorer: a console of its own, with a visible window on the
// interactive desktop, and the keyboard as input.
ConsoleSituation explorer_start() {
  ConsoleSituation console;
  console.alone_in_console = true;
  console.input_is_console = true;
  console.has_window = true;
  console.window_visible = true;
  console.interactive_station = true;
  console.parent_is_explorer = true;
  return console;
}

}  // namespace

TEST(WaitsForEnter, OnlyForAConsoleSomeoneCanSeeAndTypeInto) {
  struct Case {
    const char* name;
    void (*change)(ConsoleSituation&);
    bool waits;
  };
  const Case cases[] = {
      {"started from Explorer", [](ConsoleSituation&) {}, true},
      {"started from a terminal", [](ConsoleSituation& c) { c.alone_in_console = false; }, false},
      {"input redirected", [](ConsoleSituation& c) { c.input_is_console = false; }, false},
      {"no console window", [](ConsoleSituation& c) { c.has_window = false; }, false},
      {"Task Scheduler: a hidden window", [](ConsoleSituation& c) { c.window_visible = false; },
       false},
      {"Task Scheduler, run only when the user is logged on: visible, but not Explorer's",
       [](ConsoleSituation& c) { c.parent_is_explorer = false; }, false},
      {"a service: a window station nobody sees",
       [](ConsoleSituation& c) { c.interactive_station = false; }, false},
      {"under Wine", [](ConsoleSituation& c) { c.under_wine = true; }, false},
  };
  for (const Case& c : cases) {
    ConsoleSituation console = explorer_start();
    c.change(console);
    EXPECT_EQ(talvorin::waits_for_enter(console), c.waits) << c.name;
  }
}

TEST(WaitsForEnter, SaysHowToCloseAndEndsByItself) {
  EXPECT_EQ(talvorin::console_hold_prompt(),
            "Press Enter or close this window to end; it closes by itself in 10 minutes.\n");
  EXPECT_EQ(talvorin::console_hold_limit, std::chrono::minutes(10));
}

TEST(NamesExplorer, ExplorersImageInAnyCase) {
  EXPECT_TRUE(talvorin::names_explorer("explorer.exe"));
  EXPECT_TRUE(talvorin::names_explorer("EXPLORER.EXE"));
  EXPECT_TRUE(talvorin::names_explorer("Explorer.exe"));
  EXPECT_FALSE(talvorin::names_explorer("svchost.exe"));
  EXPECT_FALSE(talvorin::names_explorer("taskhostw.exe"));
  EXPECT_FALSE(talvorin::names_explorer("explorer.exe2"));
  EXPECT_FALSE(talvorin::names_explorer("xexplorer.exe"));
  EXPECT_FALSE(talvorin::names_explorer(""));
}

TEST(IsBalancedPlan, BuiltInPlanOrItsPersonality) {
  const SchemeGuid high_performance{
      0x8C5E7FDA, 0xE8BF, 0x4A96, {0x9A, 0x85, 0xA6, 0xE2, 0x3A, 0x8C, 0x63, 0x5C}};
  const SchemeGuid users_plan{
      0x1B2C3D4E, 0x0001, 0x4002, {0x80, 0x03, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};
  SchemeGuid almost_balanced = talvorin::balanced_scheme;
  almost_balanced.data4[7] ^= 1;
  constexpr std::uint32_t balanced = 2;
  constexpr std::uint32_t performance = 1;

  struct Case {
    const char* name;
    SchemeGuid active;
    std::optional<std::uint32_t> active_personality;
    std::optional<std::uint32_t> balanced_personality;
    bool is_balanced;
  };
  const Case cases[] = {
      {"the built-in plan", talvorin::balanced_scheme, balanced, balanced, true},
      {"the built-in plan, personalities unreadable", talvorin::balanced_scheme, std::nullopt,
       std::nullopt, true},
      {"a user plan made from Balanced", users_plan, balanced, balanced, true},
      {"a user plan made from High performance", users_plan, performance, balanced, false},
      {"High performance", high_performance, performance, balanced, false},
      {"a user plan, its personality unreadable", users_plan, std::nullopt, balanced, false},
      {"a user plan, Balanced's personality unreadable", users_plan, balanced, std::nullopt, false},
      {"one byte from the built-in plan", almost_balanced, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(talvorin::is_balanced_plan(c.active, c.active_personality, c.balanced_personality),
              c.is_balanced)
        << c.name;
  }
}

TEST(WhyNoWmiRow, SaysWhatNextMeant) {
  struct Case {
    std::int32_t result;
    std::string why;
  };
  const Case cases[] = {
      {0x0004'0004, "WMI timed out reading Win32_DeviceGuard"},
      {1, "no instance of Win32_DeviceGuard"},  // WBEM_S_FALSE
      {0, "no instance of Win32_DeviceGuard"},
      {static_cast<std::int32_t>(0x8004'1010u),  // WBEM_E_INVALID_CLASS
       "reading Win32_DeviceGuard failed with 0x80041010"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(talvorin::why_no_wmi_row(c.result, "Win32_DeviceGuard"), c.why) << c.result;
  }
}

TEST(BalancedPlanName, ThePowerModesOverlay) {
  using talvorin::balanced_plan_name;
  const SchemeGuid unknown{
      0x3AF9B8D9, 0x7C97, 0x431D, {0xAD, 0x78, 0x34, 0xA8, 0xBF, 0xEA, 0x43, 0x9F}};
  struct Case {
    const char* name;
    std::optional<SchemeGuid> overlay;
    std::string passed;
  };
  const Case cases[] = {
      {"overlay not readable (before Windows 10 1709)", std::nullopt, "Balanced"},
      {"Best performance", talvorin::best_performance_overlay, "Best performance"},
      {"Best power efficiency", talvorin::best_power_efficiency_overlay,
       "Balanced (Best power efficiency)"},
      {"Better performance: no overlay", SchemeGuid{}, "Balanced (Better performance)"},
      {"Better performance as the Balanced plan", talvorin::balanced_scheme,
       "Balanced (Better performance)"},
      {"an overlay Windows does not document", unknown, "Balanced"},
  };
  for (const Case& c : cases) {
    const std::string passed = balanced_plan_name(c.overlay);
    EXPECT_EQ(passed, c.passed) << c.name;
    // The warning fires on "Balanced" in the name: for every mode but the best.
    EXPECT_EQ(passed.find("Balanced") != std::string::npos,
              c.overlay != talvorin::best_performance_overlay)
        << c.name;
  }
}

// PowerReadFriendlyName's answer: UTF-16 code units with a terminating zero,
// and the size it wrote in bytes.
TEST(PlanNameFromFriendlyName, UpToTheZeroOrTheWrittenSize) {
  using talvorin::plan_name_from_friendly_name;
  const std::u16string high_performance = u"\u9AD8\u6027\u80FD";  // 高性能
  const std::u16string with_zero = high_performance + u'\0';
  EXPECT_EQ(plan_name_from_friendly_name(with_zero, with_zero.size() * 2).value,
            "\xE9\xAB\x98\xE6\x80\xA7\xE8\x83\xBD");
  const std::u16string plan = u"Ultimate Performance";
  EXPECT_EQ(plan_name_from_friendly_name(plan, plan.size() * 2).value, "Ultimate Performance");
  // No zero within the written size, and an odd byte count.
  EXPECT_EQ(plan_name_from_friendly_name(plan, 17).value, "Ultimate");
  EXPECT_EQ(plan_name_from_friendly_name(plan, 1000).value, "Ultimate Performance");
  const std::u16string lone_surrogate = u"A\xD800";
  EXPECT_EQ(plan_name_from_friendly_name(lone_surrogate, 4).value, "A\xEF\xBF\xBD");
  const talvorin::Fact<std::string> nameless = plan_name_from_friendly_name(u"\0x", 4);
  EXPECT_EQ(nameless.value, std::nullopt);
  EXPECT_EQ(nameless.why_not, "the active power plan has no name");
}

TEST(VbsFactFromStatus, TheStatusAsWindowsGivesIt) {
  for (const std::int32_t state : {0, 1, 2}) {
    EXPECT_EQ(talvorin::vbs_fact_from_status(state).value, state);
  }
  const talvorin::Fact<std::int32_t> not_a_number = talvorin::vbs_fact_from_status(std::nullopt);
  EXPECT_EQ(not_a_number.value, std::nullopt);
  EXPECT_EQ(not_a_number.why_not, "VirtualizationBasedSecurityStatus is not a number");
}
