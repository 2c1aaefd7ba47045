// A scratch directory for tests that run the program as a host does.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace loridex::testing {

// What entries() gives for a directory in place of a file's bytes.
inline const std::string kDirectoryEntry = "<directory>";

// A fresh directory under /tmp, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/loridex-test-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

  // The directory as the program's getcwd sees it, symbolic links resolved.
  std::string real_path() const {
    char real[PATH_MAX];
    if (realpath(path_.c_str(), real) == nullptr) throw std::runtime_error("realpath failed");
    return real;
  }

  void write(const std::string& name, std::string_view bytes, mode_t mode = 0644) const {
    const std::string file = path_ + "/" + name;
    {
      std::ofstream out(file, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    chmod(file.c_str(), mode);
  }

  // Every entry by name: a file's bytes, or "<directory>" for a directory.
  std::map<std::string, std::string> entries() const {
    std::map<std::string, std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      const std::string name = e.path().filename().string();
      if (e.is_directory()) {
        found[name] = kDirectoryEntry;
      } else {
        std::ifstream in(e.path(), std::ios::binary);
        found[name] = std::string(std::istreambuf_iterator<char>(in), {});
      }
    }
    return found;
  }

 private:
  std::string path_;
};

}  // namespace loridex::testing
