#pragma once

#include "simplex/simplex_state.hpp"

namespace talvorin {

// One pricing, ratio-test and basis-change step on `state`. Allocates nothing;
// every effect is on the state, and alpha is all zero again on return.
void simplex_iteration(SimplexState& state);

}  // namespace talvorin
