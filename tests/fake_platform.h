// The in-memory platform with every call recorded and any call made to fail
// on demand. Drives the tests, the fuzz targets and the fault injection.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/memory_run.h"
#include "platform/memory_platform.h"

namespace loridex::testing {

using ::loridex::ProcessEnded;
using ::loridex::RunOutcome;
using FakeFile = ::loridex::MemoryFile;

// Every kind of call the run-time makes into the platform.
enum class Call {
  reserve_data_area,
  catch_device_failures,
  full_name,
  open_for_reading,
  read_block,
  close_file,
  find_plain_file,
  delete_file,
  output_is_terminal,
  input_is_terminal,
  terminal_size,
  cursor_position,
  write_output,
  set_display_restore,
  break_checking_off,
  break_checking_restore,
  wait_for_key,
  end_process,
};

// The name of a kind of call, as the platform's interface spells it. A switch
// with no default, so that the compiler reports a kind left without a name.
constexpr std::string_view call_name(Call call) {
  switch (call) {
    case Call::reserve_data_area:
      return "reserve_data_area";
    case Call::catch_device_failures:
      return "catch_device_failures";
    case Call::full_name:
      return "full_name";
    case Call::open_for_reading:
      return "open_for_reading";
    case Call::read_block:
      return "read_block";
    case Call::close_file:
      return "close_file";
    case Call::find_plain_file:
      return "find_plain_file";
    case Call::delete_file:
      return "delete_file";
    case Call::output_is_terminal:
      return "output_is_terminal";
    case Call::input_is_terminal:
      return "input_is_terminal";
    case Call::terminal_size:
      return "terminal_size";
    case Call::cursor_position:
      return "cursor_position";
    case Call::write_output:
      return "write_output";
    case Call::set_display_restore:
      return "set_display_restore";
    case Call::break_checking_off:
      return "break_checking_off";
    case Call::break_checking_restore:
      return "break_checking_restore";
    case Call::wait_for_key:
      return "wait_for_key";
    case Call::end_process:
      return "end_process";
  }
  return "?";
}

// The name of a failure class, as the platform's interface spells it; the
// compiler reports a class left without a name.
constexpr std::string_view failure_name(SysError failure) {
  switch (failure) {
    case SysError::none:
      return "none";
    case SysError::file_not_found:
      return "file_not_found";
    case SysError::path_not_found:
      return "path_not_found";
    case SysError::no_free_handle:
      return "no_free_handle";
    case SysError::access_denied:
      return "access_denied";
    case SysError::sharing_violation:
      return "sharing_violation";
    case SysError::lock_violation:
      return "lock_violation";
    case SysError::other:
      return "other";
    case SysError::write_protected:
      return "write_protected";
    case SysError::invalid_unit:
      return "invalid_unit";
    case SysError::out_of_paper:
      return "out_of_paper";
    case SysError::write_fault:
      return "write_fault";
    case SysError::drive_not_ready:
      return "drive_not_ready";
    case SysError::unknown_medium:
      return "unknown_medium";
    case SysError::disk_failure:
      return "disk_failure";
    case SysError::device_not_ready:
      return "device_not_ready";
    case SysError::device_failure:
      return "device_failure";
  }
  return "?";
}

class FakePlatform final : public MemoryPlatform {
 public:
  // Makes the nth call (counted from 1) of a kind fail with the given class.
  void fail(Call call, int nth, SysError error) { faults_.push_back({call, nth, error}); }
  // Runs `action` when the nth call of a kind comes, before the call is served:
  // another program at work in between two calls of the run.
  void before(Call call, int nth, std::function<void()> action) {
    actions_.push_back({call, nth, std::move(action)});
  }

  std::vector<Call> calls;                 // every call, in order
  std::vector<std::size_t> output_before;  // output.size() when each of `calls` was made
  int count(Call call) const;

  std::uint8_t* reserve_data_area(std::size_t bytes) override;
  void catch_device_failures() override;
  SysError full_name(std::string_view name, std::string& full) override;
  OpenResult open_for_reading(std::string_view name) override;
  ReadResult read_block(int handle, std::span<std::uint8_t> buffer) override;
  SysError close_file(int handle) override;
  SysError find_plain_file(std::string_view name) override;
  SysError delete_file(std::string_view name) override;
  bool output_is_terminal() override;
  bool input_is_terminal() override;
  TerminalSize terminal_size() override;
  CursorPosition cursor_position() override;
  SysError write_output(std::span<const std::uint8_t> bytes) override;
  void set_display_restore(std::string_view bytes) override;
  void break_checking_off() override;
  void break_checking_restore() override;
  void wait_for_key() override;
  [[noreturn]] void end_process(int status) override;

 private:
  struct Fault {
    Call call;
    int nth;
    SysError error;
  };
  struct Action {
    Call call;
    int nth;
    std::function<void()> run;
  };
  // Records the call and gives the failure injected for it, if any.
  SysError enter(Call call);

  std::vector<Fault> faults_;
  std::vector<Action> actions_;
  std::map<Call, int> entered_;  // calls of each kind so far: count() without a scan
};

// Runs the program from start to end on the fake platform.
inline RunOutcome run_program(FakePlatform& platform) { return run_in_memory(platform); }

}  // namespace loridex::testing
