// A platform held in memory: files, standard output and the terminal, with
// every call recorded and any call made to fail on demand. Drives the tests,
// the fuzz targets and the fault injection.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace loridex::testing {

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

// Thrown by end_process, so that a run can end inside a test.
struct ProcessEnded {
  int status;
};

struct FakeFile {
  std::string bytes;
  bool read_only = false;
  bool directory = false;
};

class FakePlatform final : public Platform {
 public:
  // Files by the name as spelt in the directory; matched like the real platform.
  std::map<std::string, FakeFile> files;
  std::string working_directory = "/HOME/USER";
  bool directory_lost = false;  // the current directory was removed
  bool refuse_data_area = false;
  std::size_t block_limit = 512;  // the most bytes one read returns

  bool stdout_is_terminal = false;
  bool stdin_is_terminal = false;
  TerminalSize size{80, 25};
  CursorPosition cursor{true, 1, 1};

  // Makes the nth call (counted from 1) of a kind fail with the given class.
  void fail(Call call, int nth, SysError error) { faults_.push_back({call, nth, error}); }

  std::string output;                      // every byte written to standard output
  std::vector<Call> calls;                 // every call, in order
  std::vector<std::size_t> output_before;  // output.size() when each of `calls` was made
  std::string display_restore;             // the bytes last given to set_display_restore
  int keys_waited = 0;
  bool break_off = false;  // between break_checking_off and its restore
  int open_handles() const { return static_cast<int>(handles_.size()); }
  int count(Call call) const;
  // The name of the file as spelt in the directory that `name` matches, if any.
  std::optional<std::string> match(std::string_view name) const;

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
  struct Handle {
    std::string name;
    std::size_t position = 0;
  };
  // Records the call and gives the failure injected for it, if any.
  SysError enter(Call call);

  std::vector<Fault> faults_;
  std::map<Call, int> entered_;  // calls of each kind so far: count() without a scan
  std::map<int, Handle> handles_;
  int next_handle_ = 5;
  std::vector<std::uint8_t> area_;
};

// What one run left behind.
struct RunOutcome {
  int status;
  std::string output;
};

// Runs the program from start to end on the fake platform.
RunOutcome run_program(FakePlatform& platform);

}  // namespace loridex::testing
