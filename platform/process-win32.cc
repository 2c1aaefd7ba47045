// The process on a Windows host: device failures as error codes, and the end
// of the process with the console put back.
#include "platform/console_state-win32.h"
#include "platform/platform-win32.h"

namespace loridex {

Win32Platform::Win32Platform() { win32_console::handle_control_events(); }

Win32Platform::~Win32Platform() {
  for (const OpenedFile& f : opened_) {
    if (f.kept != INVALID_HANDLE_VALUE) CloseHandle(f.kept);
    if (f.claim != nullptr) CloseHandle(f.claim);
  }
  delete[] data_area_;
}

// A drive that is not ready, a missing medium and the like come back from the
// request as its error code: the system shows no box and asks nothing.
void Win32Platform::catch_device_failures() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void Win32Platform::end_process(int status) {
  win32_console::put_output_back(false);
  win32_console::put_input_back();
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace loridex
