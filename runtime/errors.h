// Run-time error numbers, their messages, and how system failures become them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace loridex {

// The failures a service reports; all but string_space_corrupt are numbered.
enum class Error : std::uint16_t {
  illegal_function_call = 5,
  out_of_memory = 7,
  out_of_string_space = 14,
  string_formula_too_complex = 16,
  device_timeout = 24,
  device_fault = 25,
  out_of_paper = 27,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  file_already_open = 55,
  device_io_error = 57,
  input_past_end_of_file = 62,
  bad_file_name = 64,
  device_unavailable = 68,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  path_file_access_error = 75,
  path_not_found = 76,
  unprintable_error = 255,
  string_space_corrupt = 256,  // the unnumbered condition
};

// The message of an error number; "Unprintable error" for a number without one.
std::string_view error_message(std::uint8_t number);

// The report text of an error, the unnumbered condition included.
std::string_view error_text(Error error);

// The system requests whose failures the services turn into run-time errors.
enum class Request : std::uint8_t {
  full_name,  // the name in full, against the current directory
  open,       // opening a file for reading
  read,       // reading a block of an open file
  close,      // closing an open file
  find,       // looking up the plain file to delete
  remove,     // deleting a file
  write,      // writing to standard output
};

// The error that `failure` of `request` ends the service with; none where the
// failure ends nothing (a write whose bytes are lost).
std::optional<Error> failure_error(Request request, SysError failure);

}  // namespace loridex
