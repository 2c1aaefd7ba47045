/*
 * Answers the platform's file and output calls from a map of files held in memory. A name is first
 * resolved to its spelling in that map; opening then gives a numbered handle that holds the
 * spelling and a read position, and each read looks the file up again through it. Opening also
 * notes the file's identity under the folded name, which a later delete compares with what the
 * name holds by then.
 */
#include "platform/memory_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/name_case.h"

namespace loridex {

std::optional<std::string> MemoryPlatform::match(std::string_view name) const {
  if (listing_refused) {  // only the spellings that can be asked for
    for (const std::string& spelt : {std::string(name), folded(name, fold), folded(name, unfold)}) {
      if (files.contains(spelt)) return spelt;
    }
    return std::nullopt;
  }
  for (const auto& [spelt, file] : files) {  // byte order, whatever the spelling asked
    if (same_but_case(spelt, name)) return spelt;
  }
  return std::nullopt;
}

std::uint8_t* MemoryPlatform::reserve_data_area(std::size_t bytes) {
  if (refuse_data_area) return nullptr;
  // The area stays owned by the platform, and a second call may move it, so an earlier pointer
  // must not be kept.
  area_.assign(bytes, 0xEE);
  return area_.data();
}

SysError MemoryPlatform::full_name(std::string_view name, std::string& full) {
  if (directory_lost) return SysError::file_not_found;
  full = working_directory;
  if (full.empty() || full.back() != '/') full += '/';
  full += name;
  return SysError::none;
}

OpenResult MemoryPlatform::open_for_reading(std::string_view name) {
  const auto spelt = match(name);
  if (!spelt) return {SysError::file_not_found, -1};
  const MemoryFile& file = files.at(*spelt);
  if (file.directory || file.special || file.standard_output) return {SysError::access_denied, -1};
  // The note outlasts close_file, so a file can be closed before it is deleted; opening the name
  // again replaces it.
  opened_[folded(name, fold)] = file.identity;
  const int handle = next_handle_++;
  handles_[handle] = Handle{*spelt, 0};
  return {SysError::none, handle};
}

ReadResult MemoryPlatform::read_block(int handle, std::span<std::uint8_t> buffer) {
  Handle& h = handles_.at(handle);
  const std::string& bytes = files.at(h.name).bytes;
  // With a block limit of 512 and a large buffer, a file of 1000 bytes gives 512, 488, then 0 for
  // its end.
  const std::size_t n =
      std::min({buffer.size(), block_limit, bytes.size() - std::min(h.position, bytes.size())});
  std::memcpy(buffer.data(), bytes.data() + h.position, n);
  h.position += n;
  return {SysError::none, n};
}

SysError MemoryPlatform::close_file(int handle) {
  handles_.erase(handle);
  return SysError::none;
}

SysError MemoryPlatform::find_plain_file(std::string_view name) {
  const auto spelt = match(name);
  if (!spelt || files.at(*spelt).directory) return SysError::file_not_found;
  return SysError::none;
}

SysError MemoryPlatform::delete_file(std::string_view name) {
  const auto spelt = match(name);
  if (!spelt || files.at(*spelt).directory) return SysError::file_not_found;
  // The file opened under the name is looked for under each of its spellings;
  // when none holds it, it is gone and a file that took the name stays.
  std::string chosen = *spelt;
  if (const auto read = opened_.find(folded(name, fold)); read != opened_.end()) {
    const auto holds_read = [&](const std::string& s) {
      return files.at(s).identity == read->second && !files.at(s).directory;
    };
    // If a.txt (identity 1) was opened and A.TXT (identity 2) was added later, match picks A.TXT,
    // as capitals sort first; the search then moves on to a.txt.
    if (!holds_read(chosen)) {
      const auto other = std::find_if(files.begin(), files.end(), [&](const auto& f) {
        return (listing_refused ? f.first == folded(name, fold) || f.first == folded(name, unfold)
                                : same_but_case(f.first, name)) &&
               holds_read(f.first);
      });
      if (other == files.end()) return SysError::none;
      chosen = other->first;
    }
  }
  if (files.at(chosen).read_only) return SysError::access_denied;
  files.erase(chosen);
  return SysError::none;
}

SysError MemoryPlatform::write_output(std::span<const std::uint8_t> bytes) {
  output.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return SysError::none;
}

// The exception unwinds the run's stack, so destructors run on the way to whoever catches it.
void MemoryPlatform::end_process(int status) { throw ProcessEnded{status}; }

}  // namespace loridex
