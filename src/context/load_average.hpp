#pragma once

#include <optional>

namespace talvorin {

// One implementation per system, chosen by the build (load_average_<platform>.cpp).
namespace os_context {
std::optional<double> load_average();  // the last minute's, where the system keeps one
}  // namespace os_context

}  // namespace talvorin
