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

namespace {

// A device failure ends any request with the error of its row, a write
// included; the current directory is the one exception (see failure_error).
struct DeviceRow {
  SysError failure;
  Error error;
};
constexpr DeviceRow kDeviceRows[] = {
    {SysError::write_protected, Error::permission_denied},
    {SysError::invalid_unit, Error::device_unavailable},
    {SysError::out_of_paper, Error::out_of_paper},
    {SysError::write_fault, Error::device_fault},
    {SysError::drive_not_ready, Error::disk_not_ready},
    {SysError::unknown_medium, Error::disk_media_error},
    {SysError::disk_failure, Error::device_io_error},
    {SysError::device_not_ready, Error::device_timeout},
    {SysError::device_failure, Error::device_io_error},
};

// The other failures, by the request that meets them. An open tells a missing
// path (76) and a refusal (75, or 70 for another program's sharing or lock
// hold) from all else (53); reads and closes split those holds (70) from every
// other failure (75); the look-up of the file to delete finds nothing,
// whatever the cause (53); the delete itself is refused (75: another
// program's hold refuses it as a read-only file does) or fails (53); a write
// that fails short of the device loses its bytes and ends nothing.
constexpr Error kLost{0};
struct RequestRow {
  SysError failure;
  Error open, read, close, find, remove, write;
};
constexpr Error E53 = Error::file_not_found;
constexpr Error E70 = Error::permission_denied;
constexpr Error E75 = Error::path_file_access_error;
constexpr Error E76 = Error::path_not_found;
// clang-format off
constexpr RequestRow kRequestRows[] = {
    //                            open  read  close  find  delete  write
    {SysError::file_not_found,    E53,  E75,  E75,   E53,  E53,    kLost},
    {SysError::path_not_found,    E76,  E75,  E75,   E53,  E53,    kLost},
    {SysError::no_free_handle,    E53,  E75,  E75,   E53,  E53,    kLost},
    {SysError::access_denied,     E75,  E75,  E75,   E53,  E75,    kLost},
    {SysError::sharing_violation, E70,  E70,  E70,   E53,  E75,    kLost},
    {SysError::lock_violation,    E70,  E70,  E70,   E53,  E75,    kLost},
    {SysError::other,             E53,  E75,  E75,   E53,  E53,    kLost},
};
// clang-format on

Error column(const RequestRow& row, Request request) {
  switch (request) {
    case Request::open:
      return row.open;
    case Request::read:
      return row.read;
    case Request::close:
      return row.close;
    case Request::find:
      return row.find;
    case Request::remove:
      return row.remove;
    case Request::write:
    case Request::full_name:
      break;
  }
  return row.write;
}

}  // namespace

std::optional<Error> failure_error(Request request, SysError failure) {
  if (failure == SysError::none) return std::nullopt;
  // A current directory that cannot be read leaves the name unresolved,
  // whatever the cause.
  if (request == Request::full_name) return Error::device_unavailable;
  for (const DeviceRow& row : kDeviceRows) {
    if (row.failure == failure) return row.error;
  }
  for (const RequestRow& row : kRequestRows) {
    if (row.failure != failure) continue;
    const Error e = column(row, request);
    if (e == kLost) return std::nullopt;
    return e;
  }
  return std::nullopt;
}

}  // namespace loridex
