#include "hlp/preview.h"

#include <algorithm>

#include "lookup/memory_run.h"
#include "platform/memory_platform.h"

namespace loridex::hlp {

bool needs_quotes(std::string_view name) {
  return name.empty() || name.front() == ' ' || name.front() == '\t' || name.front() == '"' ||
         name.back() == ' ' || std::any_of(name.begin(), name.end(), [](char c) {
           return c == ',' || c == '\r' || c == '\n';
         });
}

std::string command_for(std::string_view name) {
  return needs_quotes(name) ? "\"" + std::string(name) + "\"" : std::string(name);
}

std::string preview_answer(std::string_view help_file, std::string_view directory,
                           std::string_view command, int width) {
  MemoryPlatform platform;
  platform.working_directory = directory;
  platform.files["LORIDEX.HLP"] = {std::string(help_file)};
  platform.files["LORIDEX.CMD"] = {std::string(command) + "\r\n"};
  platform.size = {width, 25};
  return run_in_memory(platform).output;
}

}  // namespace loridex::hlp
