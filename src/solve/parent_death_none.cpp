#include "solve/parent_death.hpp"

namespace talvorin {

void die_with_parent(long) {}

}  // namespace talvorin
