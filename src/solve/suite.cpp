#include "solve/suite.hpp"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "solve/executable_folder.hpp"

namespace talvorin {

namespace {

// The optima as netlib's lp/data/readme prints them (src/solve/netlib/README.md
// says where the files come from). Only instances whose published optimum
// CLP reaches to 1e-6 are here: for a few others (greenbea, pilot, 80bau3b)
// the readme's figure is known to be off, and for e226 it leaves out the
// objective's constant. pilot87's readme figure, 3.0171072827e+02, is off
// too, by 1.3e-6 relative: CLP's dual, primal and barrier and GLPK's simplex
// and interior point all reach 301.7103473 to 301.7103481, so that figure is
// the one kept.
constexpr SuiteInstance netlib[] = {
    {"afiro", -4.6475314286e+02, 27, 32, 83},
    {"sc50a", -6.4575077059e+01, 50, 48, 130},
    {"adlittle", 2.2549496316e+05, 56, 97, 383},
    {"blend", -3.0812149846e+01, 74, 83, 491},
    {"israel", -8.9664482186e+05, 174, 142, 2269},
    {"scfxm1", 1.8416759028e+04, 330, 457, 2589},
    {"bandm", -1.5862801845e+02, 305, 472, 2494},
    {"ship04s", 1.7987147004e+06, 402, 1458, 4352},
    {"25fv47", 5.5018458883e+03, 821, 1571, 10400},
    {"degen3", -9.8729400000e+02, 1503, 1818, 24646},
    {"d2q06c", 1.2278423615e+05, 2171, 5167, 32417},
    {"pilot87", 3.0171034757e+02, 2030, 4883, 73152},
    {"dfl001", 1.126639604667e+07, 6071, 12230, 35632},
    {"maros-r7", 1.4971851665e+06, 3136, 9408, 144848},
};

// The optima as netlib's lp/data/kennington/readme prints them (computed
// with ALPO); src/solve/kennington/README.md says where the files come from.
constexpr SuiteInstance kennington[] = {
    {"cre-b", 2.3129640e+07, 9648, 72447, 256095},
    {"pds-20", 2.3821659e+10, 33874, 105728, 230200},
    {"ken-18", -5.2217025e+10, 105127, 154699, 358171},
    {"osa-30", 2.1421399e+06, 4350, 100024, 600138},
};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A file's name without its folders and its .gz and .mps endings.
std::string_view instance_name_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const std::string_view ending : {".gz", ".mps"}) {
    if (name.size() > ending.size() &&
        same_name(name.substr(name.size() - ending.size()), ending)) {
      name.remove_suffix(ending.size());
    }
  }
  return name;
}

}  // namespace

std::span<const SuiteInstance> suite_instances(SuiteName suite) {
  if (suite == SuiteName::kennington) return kennington;
  return netlib;
}

std::string_view suite_folder_name(SuiteName suite) {
  return suite == SuiteName::kennington ? "kennington" : "netlib";
}

std::string suite_folder(SuiteName suite) {
  const std::string here = executable_folder();
  if (here.empty()) return "";
  const std::string name(suite_folder_name(suite));
  const std::string first = std::string(suite_instances(suite).front().name) + ".mps.gz";
  // TALVORIN_SUITES_FROM_PROGRAM is set by CMake from the install folders.
  for (const std::filesystem::path& folder :
       {std::filesystem::path(here) / name,
        std::filesystem::path(here) / TALVORIN_SUITES_FROM_PROGRAM / name}) {
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / first, error)) return folder.string();
  }
  return "";
}

std::optional<double> known_optimum(std::string_view path, std::int32_t rows, std::int32_t columns,
                                    std::int64_t nonzeros) {
  const std::string_view name = instance_name_of(path);
  for (const SuiteName suite : {SuiteName::netlib, SuiteName::kennington}) {
    for (const SuiteInstance& instance : suite_instances(suite)) {
      if (same_name(name, instance.name) && rows == instance.rows && columns == instance.columns &&
          nonzeros == instance.nonzeros) {
        return instance.optimum;
      }
    }
  }
  return std::nullopt;
}

}  // namespace talvorin
