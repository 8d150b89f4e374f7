#include <unistd.h>

#include <coin/Clp_C_Interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "solve/mps_text.hpp"

namespace talvorin {
namespace {

[[noreturn]] void broken(const char* invariant, std::size_t size) {
  std::fprintf(stderr, "broken: %s (input of %zu bytes)\n", invariant, size);
  std::abort();
}

// Small, so that a stream that grows past it shows the limit's path.
constexpr std::size_t fuzz_text_limit = 1 << 20;

// CLP's reader over a text the checks passed: it must end without a crash,
// whatever it makes of the text. It reads files only, so the text goes
// through one.
void read_with_clp(const std::string& text) {
  static const std::string path = "/tmp/talvorin-mps-fuzz-" + std::to_string(getpid()) + ".mps";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  Clp_Simplex* model = Clp_newModel();
  Clp_setLogLevel(model, -1);
  Clp_readMps(model, path.c_str(), 0, 0);
  Clp_deleteModel(model);
}

}  // namespace
}  // namespace talvorin

// The input is a model file as talvorin-solve reads it: gzip or plain text.
// Reading it fails with a reason or passes the checks, and what passes,
// CLP's reader takes without a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvorin;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::string text = is_gzip(bytes) ? gunzip_bounded(bytes, fuzz_text_limit) : bytes;
    if (text.size() > fuzz_text_limit) broken("the text stays within the limit", size);
    const std::size_t length = text.size();
    const CheckedMps checked = check_mps_text(std::move(text));
    if (checked.text.size() != length) broken("the checked text keeps its length", size);
    read_with_clp(checked.text);
  } catch (const std::runtime_error&) {
    // A reason, as the program shows it.
  }
  return 0;
}
