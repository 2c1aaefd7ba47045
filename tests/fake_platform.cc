#include "tests/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "lookup/help_lookup.h"
#include "runtime/run.h"
#include "runtime/termination.h"

namespace loridex::testing {

namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

bool same_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

int FakePlatform::count(Call call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

std::optional<std::string> FakePlatform::match(std::string_view name) const {
  for (const auto& [spelt, file] : files) {  // byte order, whatever the spelling asked
    if (same_but_case(spelt, name)) return spelt;
  }
  return std::nullopt;
}

SysError FakePlatform::enter(Call call) {
  calls.push_back(call);
  output_before.push_back(output.size());
  const int nth = ++entered_[call];
  for (const Fault& f : faults_) {
    if (f.call == call && f.nth == nth) return f.error;
  }
  return SysError::none;
}

std::uint8_t* FakePlatform::reserve_data_area(std::size_t bytes) {
  if (enter(Call::reserve_data_area) != SysError::none || refuse_data_area) return nullptr;
  area_.assign(bytes, 0xEE);
  return area_.data();
}

void FakePlatform::catch_device_failures() { enter(Call::catch_device_failures); }

SysError FakePlatform::full_name(std::string_view name, std::string& full) {
  if (const SysError e = enter(Call::full_name); e != SysError::none) return e;
  if (directory_lost) return SysError::file_not_found;
  full = working_directory;
  if (full.empty() || full.back() != '/') full += '/';
  full += name;
  return SysError::none;
}

OpenResult FakePlatform::open_for_reading(std::string_view name) {
  if (const SysError e = enter(Call::open_for_reading); e != SysError::none) return {e, -1};
  const auto spelt = match(name);
  if (!spelt) return {SysError::file_not_found, -1};
  if (files.at(*spelt).directory) return {SysError::access_denied, -1};
  const int handle = next_handle_++;
  handles_[handle] = Handle{*spelt, 0};
  return {SysError::none, handle};
}

ReadResult FakePlatform::read_block(int handle, std::span<std::uint8_t> buffer) {
  if (const SysError e = enter(Call::read_block); e != SysError::none) return {e, 0};
  Handle& h = handles_.at(handle);
  const std::string& bytes = files.at(h.name).bytes;
  const std::size_t n =
      std::min({buffer.size(), block_limit, bytes.size() - std::min(h.position, bytes.size())});
  std::memcpy(buffer.data(), bytes.data() + h.position, n);
  h.position += n;
  return {SysError::none, n};
}

SysError FakePlatform::close_file(int handle) {
  handles_.erase(handle);
  return enter(Call::close_file);
}

SysError FakePlatform::find_plain_file(std::string_view name) {
  if (const SysError e = enter(Call::find_plain_file); e != SysError::none) return e;
  const auto spelt = match(name);
  if (!spelt || files.at(*spelt).directory) return SysError::file_not_found;
  return SysError::none;
}

SysError FakePlatform::delete_file(std::string_view name) {
  if (const SysError e = enter(Call::delete_file); e != SysError::none) return e;
  const auto spelt = match(name);
  if (!spelt || files.at(*spelt).directory) return SysError::file_not_found;
  if (files.at(*spelt).read_only) return SysError::access_denied;
  files.erase(*spelt);
  return SysError::none;
}

bool FakePlatform::output_is_terminal() {
  enter(Call::output_is_terminal);
  return stdout_is_terminal;
}

bool FakePlatform::input_is_terminal() {
  enter(Call::input_is_terminal);
  return stdin_is_terminal;
}

TerminalSize FakePlatform::terminal_size() {
  if (enter(Call::terminal_size) != SysError::none) return {0, 0};
  return size;
}

CursorPosition FakePlatform::cursor_position() {
  if (enter(Call::cursor_position) != SysError::none) return {false, 0, 0};
  return cursor;
}

SysError FakePlatform::write_output(std::span<const std::uint8_t> bytes) {
  if (const SysError e = enter(Call::write_output); e != SysError::none) return e;
  output.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return SysError::none;
}

void FakePlatform::set_display_restore(std::string_view bytes) {
  enter(Call::set_display_restore);
  display_restore = bytes;
}

void FakePlatform::break_checking_off() {
  enter(Call::break_checking_off);
  break_off = true;
}

void FakePlatform::break_checking_restore() {
  enter(Call::break_checking_restore);
  break_off = false;
}

void FakePlatform::wait_for_key() {
  enter(Call::wait_for_key);
  ++keys_waited;
}

void FakePlatform::end_process(int status) {
  enter(Call::end_process);
  throw ProcessEnded{status};
}

RunOutcome run_program(FakePlatform& platform) {
  Run run(platform);
  try {
    start_run(run);
    help_lookup(run);
  } catch (const ProcessEnded& ended) {
    return {ended.status, platform.output};
  }
  return {-1, platform.output};  // the lookup returned: never on a sound run
}

}  // namespace loridex::testing
