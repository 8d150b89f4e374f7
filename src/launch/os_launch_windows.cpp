#include "launch/os_launch.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "launch/detached.hpp"
#include "launch/smbios.hpp"
#include "launch/utf16.hpp"
#include "launch/windows_answers.hpp"

#include "common/windows_api.hpp"

#include <io.h>
#include <oleauto.h>
#include <powrprof.h>
#include <tlhelp32.h>
#include <wbemcli.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows strings are UTF-16");
static_assert(talvorin::wbem_timed_out == WBEM_S_TIMEDOUT);

namespace talvorin {

namespace {

std::string failure(const char* call, unsigned long code) {
  char text[128];
  std::snprintf(text, sizeof text, "%s failed with error %lu", call, code);
  return text;
}

std::string com_failure(const char* call, HRESULT result) {
  char text[128];
  std::snprintf(text, sizeof text, "%s failed with 0x%08lX", call,
                static_cast<unsigned long>(result));
  return text;
}

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

SchemeGuid scheme_guid(const GUID& guid) {
  SchemeGuid plain{static_cast<std::uint32_t>(guid.Data1), guid.Data2, guid.Data3, {}};
  std::copy(std::begin(guid.Data4), std::end(guid.Data4), plain.data4.begin());
  return plain;
}

// A plan's personality, the kind of plan (power saver, balanced, high
// performance) that a plan of the user's inherits from the one it was made
// from.
std::optional<std::uint32_t> personality(const GUID& scheme) {
  DWORD index = 0;
  if (PowerReadACValueIndex(nullptr, &scheme, &NO_SUBGROUP_GUID, &GUID_POWERSCHEME_PERSONALITY,
                            &index) != ERROR_SUCCESS)
    return std::nullopt;
  return index;
}

Fact<std::string> friendly_name(const GUID& scheme) {
  // A first call without a buffer asks for the name's size in bytes.
  DWORD size = 0;
  DWORD status = PowerReadFriendlyName(nullptr, &scheme, nullptr, nullptr, nullptr, &size);
  if (status != ERROR_SUCCESS) return {std::nullopt, failure("PowerReadFriendlyName", status)};
  std::vector<char16_t> name(size / sizeof(char16_t) + 1, u'\0');
  DWORD capacity = static_cast<DWORD>((name.size() - 1) * sizeof(char16_t));
  status = PowerReadFriendlyName(nullptr, &scheme, nullptr, nullptr,
                                 reinterpret_cast<UCHAR*>(name.data()), &capacity);
  if (status != ERROR_SUCCESS) return {std::nullopt, failure("PowerReadFriendlyName", status)};
  return plan_name_from_friendly_name(name, capacity);
}

// The power mode's overlay in effect now (for the power source in use), from
// powrprof.dll's PowerGetEffectiveOverlayScheme, which Windows 10 1709 and
// later export; asked for by name so that older systems still start:
// https://learn.microsoft.com/en-us/windows/win32/api/powersetting/nf-powersetting-powergeteffectiveoverlayscheme
// https://learn.microsoft.com/en-us/windows-hardware/customize/desktop/customize-power-slider
std::optional<SchemeGuid> effective_overlay() {
  const HMODULE powrprof = GetModuleHandleW(L"powrprof.dll");
  if (powrprof == nullptr) return std::nullopt;
  using Query = DWORD(WINAPI*)(GUID*);
  // Through void (*)(), the generic function pointer, which any function
  // pointer may be cast to and back from.
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void (*)()>(GetProcAddress(powrprof, "PowerGetEffectiveOverlayScheme")));
  GUID overlay{};
  if (query == nullptr || query(&overlay) != ERROR_SUCCESS) return std::nullopt;
  return scheme_guid(overlay);
}

// Windows translates the built-in plans' names ("Ausbalanciert", "バランス"),
// so the balanced plan is known by its GUID or its personality, and passed
// as "Balanced", which the warning knows whatever the display language, with
// the power mode's overlay (see balanced_plan_name).
Fact<std::string> active_power_plan() {
  GUID* scheme_memory = nullptr;
  const DWORD got = PowerGetActiveScheme(nullptr, &scheme_memory);
  if (got != ERROR_SUCCESS) return {std::nullopt, failure("PowerGetActiveScheme", got)};
  const std::unique_ptr<GUID, LocalFreer> scheme(scheme_memory);

  if (is_balanced_plan(scheme_guid(*scheme), personality(*scheme),
                       personality(GUID_TYPICAL_POWER_SAVINGS)))
    return {balanced_plan_name(effective_overlay()), {}};
  return friendly_name(*scheme);
}

struct ComReleaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComPointer = std::unique_ptr<Interface, ComReleaser>;

struct BstrFreer {
  void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<OLECHAR, BstrFreer>;

struct ComSession {
  HRESULT started = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~ComSession() {
    if (SUCCEEDED(started)) CoUninitialize();
  }
};

struct VariantClearer {
  VARIANT value;
  VariantClearer() { VariantInit(&value); }
  ~VariantClearer() { VariantClear(&value); }
};

// How long the launcher waits for WMI: it answers in well under a second when
// it works, and a benchmark start must not hang on it when it does not.
constexpr std::chrono::milliseconds wmi_deadline{10'000};

// Win32_DeviceGuard.VirtualizationBasedSecurityStatus: 0 off, 1 enabled but
// not running, 2 running. Windows before 10 has no such class, and then
// nothing is learned. Runs on a thread of its own (see os_launch::learn_facts),
// with COM set up for that thread alone.
Fact<std::int32_t> vbs_state() {
  const ComSession com;
  if (FAILED(com.started)) return {std::nullopt, com_failure("CoInitializeEx", com.started)};
  // Fails harmlessly when the process already has a security setting.
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);

  IWbemLocator* locator_raw = nullptr;
  HRESULT result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWbemLocator, reinterpret_cast<void**>(&locator_raw));
  if (FAILED(result)) return {std::nullopt, com_failure("creating the WMI locator", result)};
  const ComPointer<IWbemLocator> locator(locator_raw);

  const Bstr name_space(SysAllocString(L"root\\Microsoft\\Windows\\DeviceGuard"));
  IWbemServices* services_raw = nullptr;
  // Without this flag the call may wait for the WMI service for ever; with it,
  // at most two minutes. The launcher's own deadline is far shorter.
  result = locator->ConnectServer(name_space.get(), nullptr, nullptr, nullptr,
                                  WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr, &services_raw);
  if (FAILED(result))
    return {std::nullopt,
            com_failure("connecting to WMI root\\Microsoft\\Windows\\DeviceGuard", result)};
  const ComPointer<IWbemServices> services(services_raw);
  CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                    RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);

  const Bstr language(SysAllocString(L"WQL"));
  const Bstr query(
      SysAllocString(L"SELECT VirtualizationBasedSecurityStatus FROM Win32_DeviceGuard"));
  IEnumWbemClassObject* rows_raw = nullptr;
  result = services->ExecQuery(language.get(), query.get(),
                               WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                               &rows_raw);
  if (FAILED(result))
    return {std::nullopt, com_failure("the WMI query of Win32_DeviceGuard", result)};
  const ComPointer<IEnumWbemClassObject> rows(rows_raw);

  IWbemClassObject* row_raw = nullptr;
  ULONG returned = 0;
  result = rows->Next(static_cast<long>(wmi_deadline.count()), 1, &row_raw, &returned);
  if (returned == 0 || row_raw == nullptr)
    return {std::nullopt, why_no_wmi_row(result, "Win32_DeviceGuard")};
  const ComPointer<IWbemClassObject> row(row_raw);

  VariantClearer status;
  result = row->Get(L"VirtualizationBasedSecurityStatus", 0, &status.value, nullptr, nullptr);
  if (FAILED(result))
    return {std::nullopt, com_failure("reading VirtualizationBasedSecurityStatus", result)};
  result = VariantChangeType(&status.value, &status.value, 0, VT_I4);
  return vbs_fact_from_status(SUCCEEDED(result) ? std::optional<std::int32_t>(V_I4(&status.value))
                                                : std::nullopt);
}

Fact<std::int32_t> memory_clock() {
  constexpr DWORD raw_smbios = 0x52534D42;  // 'RSMB'
  const UINT size = GetSystemFirmwareTable(raw_smbios, 0, nullptr, 0);
  if (size == 0) return {std::nullopt, failure("GetSystemFirmwareTable('RSMB')", GetLastError())};
  std::vector<std::byte> answer(size);
  const UINT got = GetSystemFirmwareTable(raw_smbios, 0, answer.data(), size);
  if (got == 0 || got > size)
    return {std::nullopt, failure("GetSystemFirmwareTable('RSMB')", GetLastError())};
  return memory_clock_fact(slowest_memory_speed(smbios_table_in_firmware_answer(
                               std::span<const std::byte>(answer.data(), got))),
                           "the SMBIOS table");
}

// Wine runs a program started from a Unix shell in a console of its own, which
// looks like a start from Explorer; its ntdll is known by an export of its own.
bool runs_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether this process's parent is Explorer: a double-click. The process
// snapshot gives every process's parent and image name:
// https://learn.microsoft.com/en-us/windows/win32/api/tlhelp32/nf-tlhelp32-createtoolhelp32snapshot
// https://learn.microsoft.com/en-us/windows/win32/api/tlhelp32/ns-tlhelp32-processentry32w
bool started_by_explorer() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  std::vector<PROCESSENTRY32W> processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    processes.push_back(entry);
  CloseHandle(snapshot);

  const DWORD self = GetCurrentProcessId();
  const auto me = std::find_if(processes.begin(), processes.end(),
                               [&](const PROCESSENTRY32W& p) { return p.th32ProcessID == self; });
  if (me == processes.end()) return false;
  const DWORD parent_id = me->th32ParentProcessID;
  const auto parent =
      std::find_if(processes.begin(), processes.end(),
                   [&](const PROCESSENTRY32W& p) { return p.th32ProcessID == parent_id; });
  if (parent == processes.end()) return false;
  const std::u16string_view image(reinterpret_cast<const char16_t*>(parent->szExeFile));
  return names_explorer(utf8_from_utf16(std::span<const char16_t>(image.data(), image.size())));
}

// Waits for an Enter key on the console's input, or for the limit. The
// console input handle is signalled while input is waiting, and
// ReadConsoleInputW takes one event from it:
// https://learn.microsoft.com/en-us/windows/console/readconsoleinput
// https://learn.microsoft.com/en-us/windows/win32/api/synchapi/nf-synchapi-waitforsingleobject
void wait_for_enter_or_limit(HANDLE input) {
  const auto deadline = std::chrono::steady_clock::now() + console_hold_limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    if (WaitForSingleObject(input, static_cast<DWORD>(left.count())) != WAIT_OBJECT_0) return;
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        record.Event.KeyEvent.wVirtualKeyCode == VK_RETURN)
      return;
  }
}

}  // namespace

namespace os_launch {

// WMI may not answer at all (a stopped or hung service, a broken
// repository), so the VBS state is asked for on a detached thread and waited
// for until the deadline, while the other facts are gathered. Past the
// deadline the launcher goes on without it. The thread may then still be
// blocked inside COM when the report is out: returning from main ends the
// process through exit and ExitProcess, which ends every other thread
// without waiting for it, so a hung WMI cannot keep the process alive. That
// is safe because the thread touches only what it owns and the future's
// shared state, never an object that exit destroys; and a thread waiting on
// WMI waits in an RPC call, not inside the loader lock that ExitProcess
// takes first.
LaunchFacts learn_facts() {
  const auto deadline = std::chrono::steady_clock::now() + wmi_deadline;
  std::future<Fact<std::int32_t>> vbs = run_detached(vbs_state);
  LaunchFacts facts;
  facts.power_plan = active_power_plan();
  facts.memory_mts = memory_clock();
  if (vbs.wait_until(deadline) == std::future_status::ready) {
    facts.vbs = vbs.get();
  } else {
    facts.vbs.why_not = "WMI timed out after " + std::to_string(wmi_deadline.count() / 1000) + " s";
  }
  return facts;
}

// A console that holds this process alone was opened for it, as when the
// program is started from Explorer, and closes with it: wait so that the
// report can be read, but only when someone can (see waits_for_enter), and
// never longer than console_hold_limit.
void hold_console_if_alone(std::FILE* err) {
  ConsoleSituation console;
  DWORD processes[2];
  DWORD mode = 0;
  console.alone_in_console = GetConsoleProcessList(processes, 2) == 1;
  console.input_is_console = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  const HWND window = GetConsoleWindow();
  console.has_window = window != nullptr;
  console.window_visible = window != nullptr && IsWindowVisible(window);
  USEROBJECTFLAGS station{};
  DWORD needed = 0;
  console.interactive_station = GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS,
                                                          &station, sizeof station, &needed) &&
                                (station.dwFlags & WSF_VISIBLE) != 0;
  console.under_wine = runs_under_wine();
  console.parent_is_explorer = started_by_explorer();
  if (!waits_for_enter(console)) return;

  std::fputs(console_hold_prompt().c_str(), err);
  std::fflush(err);
  wait_for_enter_or_limit(GetStdHandle(STD_INPUT_HANDLE));
}

}  // namespace os_launch

}  // namespace talvorin
