#include <stdlib.h>

#include "context/load_average.hpp"

namespace talvorin {

namespace os_context {

std::optional<double> load_average() {
  double loads[1];
  if (getloadavg(loads, 1) != 1) return std::nullopt;
  return loads[0];
}

}  // namespace os_context

}  // namespace talvorin
