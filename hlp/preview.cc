#include "hlp/preview.h"

#include <algorithm>
#include <utility>

#include "hlp/host.h"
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

namespace {

// The in-memory platform whose help file is read from a file on the host
// while the run asks for it, and whose standard output is handed on at once.
class FilePlatform final : public MemoryPlatform {
 public:
  FilePlatform(std::FILE* help_file, std::function<bool(std::string_view)> write)
      : help_file_(help_file), left_(regular_file_size(help_file)), write_(std::move(write)) {}

  OpenResult open_for_reading(std::string_view name) override {
    if (match(name) == "LORIDEX.HLP") return {SysError::none, kHelpHandle};
    return MemoryPlatform::open_for_reading(name);
  }
  ReadResult read_block(int handle, std::span<std::uint8_t> buffer) override {
    if (handle != kHelpHandle) return MemoryPlatform::read_block(handle, buffer);
    std::size_t wanted = buffer.size();
    if (left_) wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, *left_));
    const std::size_t n = wanted == 0 ? 0 : std::fread(buffer.data(), 1, wanted, help_file_);
    if (n == 0 && std::ferror(help_file_) != 0) {
      read_failed = true;
      return {SysError::other, 0};
    }
    if (left_) *left_ -= n;
    return {SysError::none, n};
  }
  SysError close_file(int handle) override {
    if (handle == kHelpHandle) return SysError::none;
    return MemoryPlatform::close_file(handle);
  }
  // A failed write of the tool's own output is the tool's to report, not the
  // run's: the run goes on as on a sound output, and nothing more is written.
  SysError write_output(std::span<const std::uint8_t> bytes) override {
    if (writing_) {
      writing_ =
          write_(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return SysError::none;
  }

  bool read_failed = false;

 private:
  static constexpr int kHelpHandle = 1000;
  std::FILE* help_file_;
  std::optional<std::uint64_t> left_;  // of a regular file: the bytes of its size at the start
  std::function<bool(std::string_view)> write_;
  bool writing_ = true;
};

}  // namespace

bool stream_answer(std::FILE* help_file, std::string_view directory, std::string_view command,
                   int width, const std::function<bool(std::string_view)>& write) {
  FilePlatform platform(help_file, write);
  platform.working_directory = directory;
  platform.files["LORIDEX.HLP"] = {};  // found by name; its bytes come from the file
  platform.files["LORIDEX.CMD"] = {std::string(command) + "\r\n"};
  platform.size = {width, 25};
  run_in_memory(platform);
  return !platform.read_failed;
}

}  // namespace loridex::hlp
