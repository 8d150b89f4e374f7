#include "solve/command.hpp"

namespace talvorin {

std::string shell_script_for(std::string_view command_template) {
  std::string script;
  bool placed = false;
  for (std::size_t i = 0; i < command_template.size(); ++i) {
    if (command_template.substr(i).starts_with("{}")) {
      script += "\"$1\"";
      placed = true;
      ++i;
    } else {
      script += command_template[i];
    }
  }
  if (!placed) script += " \"$1\"";
  return script;
}

}  // namespace talvorin
