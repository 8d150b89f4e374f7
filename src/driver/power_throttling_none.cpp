#include "driver/power_throttling.hpp"

namespace talvorin {

// Only Windows throttles a process by its window's visibility.
void opt_out_of_power_throttling() {}

}  // namespace talvorin
