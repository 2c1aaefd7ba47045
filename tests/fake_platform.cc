/*
 * Puts a recording and fault-injecting layer over the in-memory platform. Each override passes
 * through enter(), which logs the call, runs the actions due at it and gives back the failure
 * planned for it. Where that failure is honoured, the base class is mostly not reached, so its
 * state stays as it was. Faults and actions have to be registered before the call they are meant
 * for.
 */
#include "tests/fake_platform.h"

#include <algorithm>

namespace loridex::testing {

int FakePlatform::count(Call call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

SysError FakePlatform::enter(Call call) {
  // Both vectors grow together, so the same index in each describes one call; the size is taken
  // before an action can add output.
  calls.push_back(call);
  output_before.push_back(output.size());
  const int nth = ++entered_[call];
  // Actions run ahead of the fault search, so one may still plan a failure for this very call.
  // None may call before(), which could reallocate the vector being walked.
  for (const Action& a : actions_) {
    if (a.call == call && a.nth == nth) a.run();
  }
  for (const Fault& f : faults_) {
    // Equality makes a fault strike once: with nth 2, calls 1 and 3 go through. Of two faults for
    // the same call, the one registered first wins.
    if (f.call == call && f.nth == nth) return f.error;
  }
  return SysError::none;
}

std::uint8_t* FakePlatform::reserve_data_area(std::size_t bytes) {
  // The failure's class is lost here; the caller sees only a null pointer.
  if (enter(Call::reserve_data_area) != SysError::none) return nullptr;
  return MemoryPlatform::reserve_data_area(bytes);
}

void FakePlatform::catch_device_failures() { enter(Call::catch_device_failures); }

SysError FakePlatform::full_name(std::string_view name, std::string& full) {
  if (const SysError e = enter(Call::full_name); e != SysError::none) return e;
  return MemoryPlatform::full_name(name, full);
}

OpenResult FakePlatform::open_for_reading(std::string_view name) {
  if (const SysError e = enter(Call::open_for_reading); e != SysError::none) return {e, -1};
  return MemoryPlatform::open_for_reading(name);
}

ReadResult FakePlatform::read_block(int handle, std::span<std::uint8_t> buffer) {
  if (const SysError e = enter(Call::read_block); e != SysError::none) return {e, 0};
  return MemoryPlatform::read_block(handle, buffer);
}

SysError FakePlatform::close_file(int handle) {
  // The base class closes first, so an injected failure still reaches the caller with the handle
  // already given up.
  MemoryPlatform::close_file(handle);
  return enter(Call::close_file);
}

SysError FakePlatform::find_plain_file(std::string_view name) {
  if (const SysError e = enter(Call::find_plain_file); e != SysError::none) return e;
  return MemoryPlatform::find_plain_file(name);
}

SysError FakePlatform::delete_file(std::string_view name) {
  if (const SysError e = enter(Call::delete_file); e != SysError::none) return e;
  return MemoryPlatform::delete_file(name);
}

bool FakePlatform::output_is_terminal() {
  // The result is dropped: a fault planned here changes nothing, though actions still run.
  enter(Call::output_is_terminal);
  return MemoryPlatform::output_is_terminal();
}

bool FakePlatform::input_is_terminal() {
  enter(Call::input_is_terminal);
  return MemoryPlatform::input_is_terminal();
}

TerminalSize FakePlatform::terminal_size() {
  if (enter(Call::terminal_size) != SysError::none) return {0, 0};
  return MemoryPlatform::terminal_size();
}

CursorPosition FakePlatform::cursor_position() {
  if (enter(Call::cursor_position) != SysError::none) return {false, 0, 0};
  return MemoryPlatform::cursor_position();
}

SysError FakePlatform::write_output(std::span<const std::uint8_t> bytes) {
  if (const SysError e = enter(Call::write_output); e != SysError::none) return e;
  return MemoryPlatform::write_output(bytes);
}

void FakePlatform::set_display_restore(std::string_view bytes) {
  enter(Call::set_display_restore);
  MemoryPlatform::set_display_restore(bytes);
}

void FakePlatform::break_checking_off() {
  enter(Call::break_checking_off);
  MemoryPlatform::break_checking_off();
}

void FakePlatform::break_checking_restore() {
  enter(Call::break_checking_restore);
  MemoryPlatform::break_checking_restore();
}

void FakePlatform::wait_for_key() {
  enter(Call::wait_for_key);
  MemoryPlatform::wait_for_key();
}

void FakePlatform::end_process(int status) {
  // Recorded first, as the next call does not return.
  enter(Call::end_process);
  MemoryPlatform::end_process(status);
}

}  // namespace loridex::testing
