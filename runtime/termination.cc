// The start and the two ends of a run, and the run-time error report, which is
// written through the direct output: byte by byte, outside the console output.
#include "runtime/termination.h"

#include <array>
#include <cstdlib>
#include <new>

#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/run.h"

namespace loridex {

namespace {

constexpr std::string_view kModuleName = "LORIDEX ";
constexpr std::string_view kKeyPrompt = "\r\nHit any key to return to system";

// The system's direct console output: byte by byte to standard output, with no
// fit rule and no screen handling; a byte that is not taken is lost.
void write_direct(Run& run, std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    run.system.write_output({&b, 1});
  }
}

// The place as XXXX:XXXX in upper-case hexadecimal.
std::array<char, 9> place_text(std::uint16_t base, std::uint16_t offset) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 9> text{};
  for (int i = 0; i < 4; ++i) {
    text[i] = kDigits[(base >> (12 - 4 * i)) & 0xF];
    text[5 + i] = kDigits[(offset >> (12 - 4 * i)) & 0xF];
  }
  text[4] = ':';
  return text;
}

// The run that the host's allocator serves. Operator new's failure handler
// takes no argument, so this is how it reaches the run to end it.
Run* g_allocating_run = nullptr;

// Ends the process at once: break checking back, status 0.
[[noreturn]] void end_now(Run& run) {
  run.system.break_checking_restore();
  std::set_new_handler(nullptr);
  g_allocating_run = nullptr;
  run.system.end_process(0);
  std::abort();  // end_process does not return
}

// The last steps of both ends: the console, break checking, the process.
[[noreturn]] void finish(Run& run) {
  restore_console(run);
  end_now(run);
}

// Memory for the program's data does not suffice: CR LF, the message and
// CR LF, with no place and no key prompt. At start-up nothing has been changed
// yet; later in the run the ending puts back what start_run changed.
[[noreturn]] void memory_exhausted(Run& run) {
  if (run.ending) end_now(run);
  run.ending = true;
  run.ended_with = Error::out_of_memory;
  write_direct(run, "\r\n");
  write_direct(run, error_text(Error::out_of_memory));
  write_direct(run, "\r\n");
  close_channels_quietly(run);
  finish(run);
}

// Operator new found no memory: the run ends instead of raising an exception,
// whose own memory may be lacking too.
void allocation_failed() { memory_exhausted(*g_allocating_run); }

}  // namespace

void start_run(Run& run) {
  // The host is taken to fit the program; memory is the one thing it can
  // refuse, for the data area here or for an allocation later.
  run.system.catch_device_failures();
  g_allocating_run = &run;
  std::set_new_handler(allocation_failed);
  std::uint8_t* area = run.system.reserve_data_area(StringSpace::kCapacity);
  if (area == nullptr) memory_exhausted(run);
  setup_console(run);
  run.system.break_checking_off();
  run.strings.set_up(area);
}

void end_run(Run& run, Place at) {
  close_all(run, at);  // a failing close ends the run with its own report
  run.ending = true;
  finish(run);
}

void fatal_error(Run& run, Error error, Place at) {
  // A failure while the run is already ending (in putting the console back)
  // has no report of its own: the run just ends.
  if (run.ending) end_now(run);
  run.ending = true;
  run.ended_with = error;
  const std::array<char, 9> place = place_text(kCodeBase, at.offset);
  write_direct(run, "\r\n");
  write_direct(run, error_text(error));
  write_direct(run, " in ");
  write_direct(run, "module ");
  write_direct(run, kModuleName);
  write_direct(run, " at address ");
  write_direct(run, {place.data(), place.size()});
  write_direct(run, "\r\n");
  close_channels_quietly(run);
  if (run.console.output_is_console && run.console.input_is_console) {
    write_direct(run, kKeyPrompt);
    run.system.wait_for_key();
    write_direct(run, "\r\n");
  }
  finish(run);
}

}  // namespace loridex
