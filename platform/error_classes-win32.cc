// The host's Win32 error codes in the run-time's classes, one row a code.
// The codes 19 to 31 are the system's own device failures, reported by the
// drive or the device: each falls in its row of the device-failure table,
// disk or character device as the request's device is. A code without a row
// is some other failure of a file request, and of a write to standard output
// a byte lost without a word.
#include "platform/error_classes-win32.h"

#include <array>

namespace loridex {

namespace {

using enum SysError;

// Not named by every version of the system's headers.
constexpr DWORD kDeviceHardwareError = 483;  // ERROR_DEVICE_HARDWARE_ERROR

struct ErrorRow {
  DWORD code;
  SysError file;        // a file request, on a disk
  SysError disk_out;    // a write to standard output on a disk file or a pipe
  SysError device_out;  // a write to standard output on a character device
};

constexpr std::array kRows = std::to_array<ErrorRow>({
    {ERROR_SUCCESS, none, none, none},
    {ERROR_FILE_NOT_FOUND, file_not_found, none, none},
    {ERROR_INVALID_NAME, file_not_found, none, none},
    {ERROR_PATH_NOT_FOUND, path_not_found, none, none},
    {ERROR_BAD_PATHNAME, path_not_found, none, none},
    {ERROR_DIRECTORY, path_not_found, none, none},
    {ERROR_FILENAME_EXCED_RANGE, path_not_found, none, none},
    {ERROR_BAD_NETPATH, path_not_found, none, none},
    {ERROR_BAD_NET_NAME, path_not_found, none, none},
    {ERROR_TOO_MANY_OPEN_FILES, no_free_handle, none, none},
    {ERROR_SHARING_BUFFER_EXCEEDED, no_free_handle, none, none},
    {ERROR_ACCESS_DENIED, access_denied, none, none},
    {ERROR_INVALID_ACCESS, access_denied, none, none},
    {ERROR_CURRENT_DIRECTORY, access_denied, none, none},
    {ERROR_NETWORK_ACCESS_DENIED, access_denied, none, none},
    {ERROR_DELETE_PENDING, access_denied, none, none},
    {ERROR_PRIVILEGE_NOT_HELD, access_denied, none, none},
    {ERROR_CANT_ACCESS_FILE, access_denied, none, none},
    {ERROR_FILE_READ_ONLY, access_denied, none, none},
    {ERROR_SHARING_VIOLATION, sharing_violation, none, none},
    {ERROR_USER_MAPPED_FILE, sharing_violation, none, none},
    {ERROR_LOCK_VIOLATION, lock_violation, none, none},
    {ERROR_LOCK_FAILED, lock_violation, none, none},
    {ERROR_DRIVE_LOCKED, lock_violation, none, none},
    // The device failures.
    {ERROR_WRITE_PROTECT, write_protected, write_protected, write_protected},
    {ERROR_BAD_UNIT, invalid_unit, invalid_unit, invalid_unit},
    {ERROR_INVALID_DRIVE, invalid_unit, invalid_unit, invalid_unit},
    {ERROR_DEV_NOT_EXIST, invalid_unit, invalid_unit, invalid_unit},
    {ERROR_NETNAME_DELETED, invalid_unit, invalid_unit, invalid_unit},
    {ERROR_FILE_INVALID, invalid_unit, invalid_unit, invalid_unit},
    {ERROR_DEVICE_NOT_CONNECTED, invalid_unit, invalid_unit, invalid_unit},
    {ERROR_DEVICE_REMOVED, invalid_unit, invalid_unit, invalid_unit},
    {ERROR_OUT_OF_PAPER, out_of_paper, out_of_paper, out_of_paper},
    {ERROR_WRITE_FAULT, write_fault, write_fault, write_fault},
    {ERROR_NOT_READY, drive_not_ready, drive_not_ready, device_not_ready},
    {ERROR_NO_MEDIA_IN_DRIVE, drive_not_ready, drive_not_ready, device_not_ready},
    {ERROR_MEDIA_CHANGED, drive_not_ready, drive_not_ready, device_not_ready},
    {ERROR_WRONG_DISK, drive_not_ready, drive_not_ready, device_not_ready},
    {ERROR_NETWORK_BUSY, drive_not_ready, drive_not_ready, device_not_ready},
    {ERROR_SEM_TIMEOUT, drive_not_ready, drive_not_ready, device_not_ready},
    {ERROR_TIMEOUT, drive_not_ready, drive_not_ready, device_not_ready},
    {ERROR_NOT_DOS_DISK, unknown_medium, unknown_medium, device_failure},
    {ERROR_UNRECOGNIZED_VOLUME, unknown_medium, unknown_medium, device_failure},
    {ERROR_BAD_COMMAND, disk_failure, disk_failure, device_failure},
    {ERROR_CRC, disk_failure, disk_failure, device_failure},
    {ERROR_BAD_LENGTH, disk_failure, disk_failure, device_failure},
    {ERROR_SEEK, disk_failure, disk_failure, device_failure},
    {ERROR_SECTOR_NOT_FOUND, disk_failure, disk_failure, device_failure},
    {ERROR_READ_FAULT, disk_failure, disk_failure, device_failure},
    {ERROR_GEN_FAILURE, disk_failure, disk_failure, device_failure},
    {ERROR_UNEXP_NET_ERR, disk_failure, disk_failure, device_failure},
    {ERROR_IO_DEVICE, disk_failure, disk_failure, device_failure},
    {kDeviceHardwareError, disk_failure, disk_failure, device_failure},
    {ERROR_FILE_CORRUPT, disk_failure, disk_failure, device_failure},
    {ERROR_DISK_CORRUPT, disk_failure, disk_failure, device_failure},
});

// Every other code (a full disk, a pipe closed or being closed, a quota, a
// lack of memory, a request the device does not support) has this row.
constexpr ErrorRow kOther{0, other, none, none};

const ErrorRow& row_of(DWORD error) {
  for (const ErrorRow& row : kRows) {
    if (row.code == error) return row;
  }
  return kOther;
}

}  // namespace

SysError file_error_class(DWORD error) { return row_of(error).file; }

SysError output_error_class(DWORD error, OutputDevice device) {
  const ErrorRow& row = row_of(error);
  return device == OutputDevice::disk ? row.disk_out : row.device_out;
}

OutputDevice output_device(HANDLE handle) {
  return GetFileType(handle) == FILE_TYPE_CHAR ? OutputDevice::character_device
                                               : OutputDevice::disk;
}

}  // namespace loridex
