#include "large_allocations.hpp"

#include <cstdlib>
#include <new>

namespace {

constexpr int log_capacity = 16;

struct Block {
  void* address;
  std::size_t size;
};

bool logging = false;
int allocations_before_failure = -1;
Block live[log_capacity];
int live_count = 0;
std::size_t allocated[log_capacity];
int allocated_count = 0;
std::size_t released[log_capacity];
int released_count = 0;

}  // namespace

void start_large_allocation_log(int fail_at) {
  allocations_before_failure = fail_at;
  live_count = 0;
  allocated_count = 0;
  released_count = 0;
  logging = true;
}

void stop_large_allocation_log() { logging = false; }

std::vector<std::size_t> large_blocks_allocated() {
  return {allocated, allocated + allocated_count};
}
std::vector<std::size_t> large_blocks_released() { return {released, released + released_count}; }
int large_blocks_live() { return live_count; }

void* operator new(std::size_t size) {
  const bool large = logging && size >= large_allocation_size;
  if (large && allocations_before_failure-- == 0) throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (large && allocated_count < log_capacity) {
    live[live_count++] = {p, size};
    allocated[allocated_count++] = size;
  }
  return p;
}

void operator delete(void* p) noexcept {
  for (int i = 0; i < live_count; ++i) {
    if (live[i].address == p) {
      if (released_count < log_capacity) released[released_count++] = live[i].size;
      live[i] = live[--live_count];
      break;
    }
  }
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
