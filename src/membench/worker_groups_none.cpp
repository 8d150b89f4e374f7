#include "membench/worker_groups.hpp"

namespace talvorin {

// The system places the threads itself: a process is not held in one group.
void enter_worker_group(WorkerSlot /*slot*/) {}

}  // namespace talvorin
