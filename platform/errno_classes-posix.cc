// The host's errno values in the run-time's classes. The device failures
// follow the rows of the device-failure table, disk or character device as the
// request's device is:
//   EROFS                          write-protected medium
//   ENXIO, ENODEV, ESTALE          invalid unit: the device (or the exported
//                                  file system) is not there any more
//   ENOSPC on a printer            out of paper (the printer drivers' code)
//   EIO, EREMOTEIO on a write      write fault
//   ENOMEDIUM                      disk drive not ready: no medium
//   ETIMEDOUT                      not ready: a disk (a network file system)
//                                  or a character device that did not answer
//   EMEDIUMTYPE                    medium of an unknown type
//   EIO, EBADMSG, EUCLEAN,         any other failure of a disk: read fault,
//   EREMOTEIO on other requests    data error, a damaged file system
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

#include <cerrno>

#include "platform/errno_classes-posix.h"

namespace loridex {

namespace {

// The device failures that both kinds of request share.
SysError device_class(int error) {
  switch (error) {
    case EROFS:
      return SysError::write_protected;
    case ENXIO:
    case ENODEV:
    case ESTALE:
      return SysError::invalid_unit;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
      return SysError::drive_not_ready;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
      return SysError::unknown_medium;
#endif
    default:
      return SysError::none;
  }
}

// Failures of the device itself that no other row names.
bool other_device_failure(int error) {
  switch (error) {
    case EIO:
    case EBADMSG:
#ifdef EUCLEAN
    case EUCLEAN:
#endif
#ifdef EREMOTEIO
    case EREMOTEIO:
#endif
      return true;
    default:
      return false;
  }
}

}  // namespace

SysError file_error_class(int error) {
  if (const SysError device = device_class(error); device != SysError::none) return device;
  if (other_device_failure(error)) return SysError::disk_failure;
  switch (error) {
    case 0:
      return SysError::none;
    case ENOENT:
      return SysError::file_not_found;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return SysError::path_not_found;
    case EMFILE:
    case ENFILE:
      return SysError::no_free_handle;
    case EACCES:
    case EPERM:
    case EISDIR:
      return SysError::access_denied;
    case ETXTBSY:
    case EBUSY:
      return SysError::sharing_violation;
    case EWOULDBLOCK:
    case EDEADLK:
    case ENOLCK:
      return SysError::lock_violation;
    case ETIMEDOUT:
      return SysError::drive_not_ready;
    default:
      return SysError::other;
  }
}

SysError output_error_class(int error, OutputDevice device) {
  if (const SysError e = device_class(error); e != SysError::none) return e;
  const bool disk = device == OutputDevice::file;
  switch (error) {
    case EIO:
#ifdef EREMOTEIO
    case EREMOTEIO:
#endif
      return SysError::write_fault;
    case ENOSPC:
      // A full disk loses the byte; a printer's driver says out of paper so.
      return device == OutputDevice::printer ? SysError::out_of_paper : SysError::none;
    case ETIMEDOUT:
      return disk ? SysError::drive_not_ready : SysError::device_not_ready;
    default:
      if (other_device_failure(error)) {
        return disk ? SysError::disk_failure : SysError::device_failure;
      }
      return SysError::none;  // a closed pipe, a quota or size limit: the byte is lost
  }
}

SysError output_error_class(int error) {
  return output_error_class(error, standard_output_device());
}

OutputDevice standard_output_device() {
  struct stat st;
  if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISCHR(st.st_mode)) return OutputDevice::file;
#if defined(__linux__)
  // Parallel printers (major 6) and USB printers (major 180, minors 0 to 15).
  const unsigned kind = major(st.st_rdev);
  if (kind == 6 || (kind == 180 && minor(st.st_rdev) < 16)) return OutputDevice::printer;
#endif
  return OutputDevice::character_device;
}

}  // namespace loridex
