#pragma once

#include <cstdint>

namespace talvorin {

// Physical cores of a hybrid processor by kind; both 0 on any other processor.
struct CoreSplit {
  std::int32_t performance = 0;
  std::int32_t efficiency = 0;

  bool operator==(const CoreSplit&) const = default;
};

}  // namespace talvorin
