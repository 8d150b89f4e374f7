#include "context/load_average.hpp"

namespace talvorin {

namespace os_context {

// Windows keeps no load average.
std::optional<double> load_average() { return std::nullopt; }

}  // namespace os_context

}  // namespace talvorin
