#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "launch/smbios.hpp"

namespace talvorin {
namespace {

[[noreturn]] void broken(const char* invariant, std::size_t size) {
  std::fprintf(stderr, "broken: %s (input of %zu bytes)\n", invariant, size);
  std::abort();
}

}  // namespace
}  // namespace talvorin

// The input is a structure table as Linux exposes it. The same table is then
// wrapped as GetSystemFirmwareTable('RSMB') answers, once with its true
// length and once with a length that claims more, and must read the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvorin;
  // A copy of exactly the input's size, so that the sanitizer sees any read past it.
  const std::vector<std::byte> table(reinterpret_cast<const std::byte*>(data),
                                     reinterpret_cast<const std::byte*>(data) + size);
  const std::int32_t speed = slowest_memory_speed(table);
  if (speed < 0) broken("the speed is never negative", size);

  for (const std::uint32_t declared :
       {static_cast<std::uint32_t>(size), std::uint32_t{0xFFFF'FFFF}}) {
    std::vector<std::byte> answer(8 + size);
    std::memcpy(answer.data() + 4, &declared, sizeof declared);
    if (size > 0) std::memcpy(answer.data() + 8, data, size);
    const std::span<const std::byte> inner = smbios_table_in_firmware_answer(answer);
    if (inner.size() != size) broken("the table inside the answer is the table", size);
    if (slowest_memory_speed(inner) != speed) broken("the wrapped table reads the same", size);
  }
  return 0;
}
