#include "launch/launcher.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "launch/smbios.hpp"
#include "launch/utf16.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <oleauto.h>
#include <powrprof.h>
#include <wbemcli.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows strings are UTF-16");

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

Fact<std::string> active_power_plan() {
  GUID* scheme_memory = nullptr;
  const DWORD got = PowerGetActiveScheme(nullptr, &scheme_memory);
  if (got != ERROR_SUCCESS) return {std::nullopt, failure("PowerGetActiveScheme", got)};
  const std::unique_ptr<GUID, LocalFreer> scheme(scheme_memory);

  // A first call without a buffer asks for the name's size in bytes.
  DWORD size = 0;
  DWORD status = PowerReadFriendlyName(nullptr, scheme.get(), nullptr, nullptr, nullptr, &size);
  if (status != ERROR_SUCCESS) return {std::nullopt, failure("PowerReadFriendlyName", status)};
  // One unit more than asked for, so that the name ends in a zero even when the system's does not.
  std::vector<char16_t> name(size / sizeof(char16_t) + 1, u'\0');
  DWORD capacity = static_cast<DWORD>((name.size() - 1) * sizeof(char16_t));
  status = PowerReadFriendlyName(nullptr, scheme.get(), nullptr, nullptr,
                                 reinterpret_cast<UCHAR*>(name.data()), &capacity);
  if (status != ERROR_SUCCESS) return {std::nullopt, failure("PowerReadFriendlyName", status)};

  const auto end = std::find(name.begin(), name.end(), u'\0');
  std::string utf8 = utf8_from_utf16(
      std::span<const char16_t>(name.data(), static_cast<std::size_t>(end - name.begin())));
  if (utf8.empty()) return {std::nullopt, "the active power plan has no name"};
  return {std::move(utf8), {}};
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

// Win32_DeviceGuard.VirtualizationBasedSecurityStatus: 0 off, 1 enabled but
// not running, 2 running. Windows before 10 has no such class, and then
// nothing is learned.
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
  result = locator->ConnectServer(name_space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                  &services_raw);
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

  // A bounded wait: a WMI service that does not answer must not hold up the benchmark.
  constexpr long answer_wait_ms = 10'000;
  IWbemClassObject* row_raw = nullptr;
  ULONG returned = 0;
  result = rows->Next(answer_wait_ms, 1, &row_raw, &returned);
  if (returned == 0 || row_raw == nullptr)
    return {std::nullopt, com_failure("reading Win32_DeviceGuard", result)};
  const ComPointer<IWbemClassObject> row(row_raw);

  VariantClearer status;
  result = row->Get(L"VirtualizationBasedSecurityStatus", 0, &status.value, nullptr, nullptr);
  if (FAILED(result))
    return {std::nullopt, com_failure("reading VirtualizationBasedSecurityStatus", result)};
  result = VariantChangeType(&status.value, &status.value, 0, VT_I4);
  if (FAILED(result)) return {std::nullopt, "VirtualizationBasedSecurityStatus is not a number"};
  return {static_cast<std::int32_t>(V_I4(&status.value)), {}};
}

Fact<std::int32_t> memory_clock() {
  constexpr DWORD raw_smbios = 0x52534D42;  // 'RSMB'
  const UINT size = GetSystemFirmwareTable(raw_smbios, 0, nullptr, 0);
  if (size == 0) return {std::nullopt, failure("GetSystemFirmwareTable('RSMB')", GetLastError())};
  std::vector<std::byte> answer(size);
  const UINT got = GetSystemFirmwareTable(raw_smbios, 0, answer.data(), size);
  if (got == 0 || got > size)
    return {std::nullopt, failure("GetSystemFirmwareTable('RSMB')", GetLastError())};
  const std::int32_t speed = slowest_memory_speed(
      smbios_table_in_firmware_answer(std::span<const std::byte>(answer.data(), got)));
  if (speed == 0) return {std::nullopt, "no memory speed in the SMBIOS table"};
  return {speed, {}};
}

// Wine runs a program started from a Unix shell in a console of its own, which
// looks like a start from Explorer; its ntdll is known by an export of its own.
bool runs_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

LaunchFacts gather_launch_facts() {
  LaunchFacts facts;
  facts.vbs = vbs_state();
  facts.power_plan = active_power_plan();
  facts.ram_mhz = memory_clock();
  return facts;
}

// A console that holds this process alone was opened for it, as when the
// program is started from Explorer, and closes with it: wait so that the
// report can be read. Never when the input is not that console (a pipe, a
// file, no input at all), since nobody could press Enter.
void hold_console_if_alone(std::FILE* err) {
  DWORD processes[2];
  DWORD mode = 0;
  if (GetConsoleProcessList(processes, 2) != 1 ||
      !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) || runs_under_wine()) {
    return;
  }
  std::fputs("Press Enter to close this window.\n", err);
  std::fflush(err);
  for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
  }
}

}  // namespace talvorin
