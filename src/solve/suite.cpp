#include "solve/suite.hpp"

#include <filesystem>
#include <system_error>

#include "solve/executable_folder.hpp"

namespace talvorin {

namespace {

// The optima as netlib's lp/data/readme prints them (src/solve/netlib/README.md
// says where the files come from). Only instances whose published optimum
// CLP reaches to 1e-6 are here: for a few others (greenbea, pilot, 80bau3b)
// the readme's figure is known to be off, and for e226 it leaves out the
// objective's constant.
constexpr SuiteInstance suite[] = {
    {"afiro", -4.6475314286e+02},   {"sc50a", -6.4575077059e+01},   {"adlittle", 2.2549496316e+05},
    {"blend", -3.0812149846e+01},   {"israel", -8.9664482186e+05},  {"scfxm1", 1.8416759028e+04},
    {"bandm", -1.5862801845e+02},   {"ship04s", 1.7987147004e+06},  {"25fv47", 5.5018458883e+03},
    {"degen3", -9.8729400000e+02},  {"d2q06c", 1.2278423615e+05},   {"pilot87", 3.0171072827e+02},
    {"dfl001", 1.126639604667e+07}, {"maros-r7", 1.4971851665e+06},
};

}  // namespace

std::span<const SuiteInstance> default_suite() { return suite; }

std::string default_suite_folder() {
  const std::string here = executable_folder();
  if (here.empty()) return "";
  // TALVORIN_SUITE_FROM_PROGRAM is set by CMake from the install folders.
  for (const char* relative : {"netlib", TALVORIN_SUITE_FROM_PROGRAM}) {
    const std::filesystem::path folder = std::filesystem::path(here) / relative;
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / "afiro.mps.gz", error)) return folder.string();
  }
  return "";
}

}  // namespace talvorin
