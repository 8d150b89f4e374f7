#include "solve/executable_folder.hpp"

namespace talvorin {

// No way to ask here: the suite is found only through --suite-dir.
std::string executable_folder() { return ""; }

}  // namespace talvorin
