#include "runtime/errors.h"

#include <array>
#include <utility>

namespace loridex {

namespace {

constexpr std::array<std::pair<std::uint8_t, std::string_view>, 20> kMessages{{
    {5, "Illegal function call"}, {7, "Out of memory"},
    {14, "Out of string space"},  {16, "String formula too complex"},
    {24, "Device timeout"},       {25, "Device fault"},
    {27, "Out of paper"},         {52, "Bad file name or number"},
    {53, "File not found"},       {55, "File already open"},
    {57, "Device I/O error"},     {62, "Input past end of file"},
    {64, "Bad file name"},        {68, "Device unavailable"},
    {70, "Permission denied"},    {71, "Disk not ready"},
    {72, "Disk-media error"},     {75, "Path/File access error"},
    {76, "Path not found"},       {255, "Unprintable error"},
}};

}  // namespace

std::string_view error_message(std::uint8_t number) {
  for (const auto& [n, text] : kMessages) {
    if (n == number) return text;
  }
  return "Unprintable error";
}

std::string_view error_text(Error error) {
  if (error == Error::string_space_corrupt) return "String space corrupt";
  return error_message(static_cast<std::uint8_t>(error));
}

Error device_failure_error(SysError failure) {
  switch (failure) {
    case SysError::sharing_violation:
    case SysError::lock_violation:
    case SysError::write_protected:
      return Error::permission_denied;
    case SysError::invalid_unit:
      return Error::device_unavailable;
    case SysError::out_of_paper:
      return Error::out_of_paper;
    case SysError::write_fault:
      return Error::device_fault;
    case SysError::drive_not_ready:
      return Error::disk_not_ready;
    case SysError::unknown_medium:
      return Error::disk_media_error;
    case SysError::device_not_ready:
      return Error::device_timeout;
    default:
      return Error::device_io_error;
  }
}

Error read_failure_error(SysError failure) {
  if (failure == SysError::sharing_violation || failure == SysError::lock_violation) {
    return Error::permission_denied;
  }
  if (is_device_failure(failure)) return device_failure_error(failure);
  return Error::path_file_access_error;
}

}  // namespace loridex
