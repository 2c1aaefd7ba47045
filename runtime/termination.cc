#include "runtime/termination.h"

#include <array>
#include <cstdlib>

#include "runtime/console.h"
#include "runtime/run.h"
#include "runtime/text_input.h"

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

// A start-up failure ahead of the help lookup: its message alone, with no
// place and no key prompt; nothing has been changed yet that needs restoring.
[[noreturn]] void startup_failure(Run& run, std::string_view message) {
  write_direct(run, "\r\n");
  write_direct(run, message);
  write_direct(run, "\r\n");
  run.system.end_process(0);
  std::abort();  // end_process does not return
}

// The last steps of both ends: the console, break checking, the process.
[[noreturn]] void finish(Run& run) {
  restore_console(run);
  run.system.break_checking_restore();
  run.system.end_process(0);
  std::abort();  // end_process does not return
}

}  // namespace

void start_run(Run& run) {
  // The system fits the program: any POSIX host does, and memory is the one
  // thing it can refuse.
  run.system.catch_device_failures();
  std::uint8_t* area = run.system.reserve_data_area(StringSpace::kCapacity);
  if (area == nullptr) startup_failure(run, "Out of memory");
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
  if (run.ending) {
    run.system.break_checking_restore();
    run.system.end_process(0);
    std::abort();  // end_process does not return
  }
  run.ending = true;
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
