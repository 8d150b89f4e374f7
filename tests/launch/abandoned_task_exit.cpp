// A process that gives up on a task still running on a detached thread ends
// when main returns, as the launcher does when WMI never answers: CTest's
// timeout fails this program if the thread keeps the process alive.
#include <chrono>
#include <future>
#include <thread>

#include "launch/detached.hpp"

int main() {
  auto never = talvorin::run_detached([] {
    std::this_thread::sleep_for(std::chrono::hours(24));
    return 0;
  });
  return never.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout ? 0 : 1;
}
