#include <cerrno>

#include "platform/errno_classes.h"

namespace loridex {

SysError file_error_class(int error) {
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
    case EROFS:
      return SysError::write_protected;
    case ENXIO:
    case ENODEV:
    case ESTALE:
      return SysError::invalid_unit;
    case ENOMEDIUM:
      return SysError::drive_not_ready;
    case EMEDIUMTYPE:
      return SysError::unknown_medium;
    case EIO:
    case EBADMSG:
    case EUCLEAN:
    case EREMOTEIO:
      return SysError::disk_failure;
    case ETIMEDOUT:
      return SysError::device_not_ready;
    default:
      return SysError::other;
  }
}

SysError output_error_class(int error) {
  switch (error) {
    case EIO:
      return SysError::write_fault;
    case ENXIO:
    case ENODEV:
      return SysError::invalid_unit;
    case EROFS:
      return SysError::write_protected;
    case ETIMEDOUT:
      return SysError::device_not_ready;
    default:
      return SysError::none;
  }
}

}  // namespace loridex
