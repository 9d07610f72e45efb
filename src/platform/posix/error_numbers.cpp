#include "platform/posix/error_numbers.h"

#include <cerrno>

#include "platform/run_error.h"

namespace orbelin {

int error_number_for(HostCall call, int host_error) {
  const bool reading = call == HostCall::kOpenForReading;
  const bool opening = reading || call == HostCall::kOpenForWriting;
  switch (host_error) {
    case ENOENT:
      return reading ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return opening ? kPathNotFound : kDeviceIoError;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kPathFileAccessError;
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
      return kPermissionDenied;
    case EMFILE:
    case ENFILE:
      return reading ? kFileNotFound : kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return opening ? kTooManyFiles : kDiskFull;
    case EIO:
      return kDeviceIoError;
#ifdef ENOMEDIUM
    case ENOMEDIUM:  // a drive with no medium in it, or storage that has gone away
      return kDiskNotReady;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:  // a medium the drive cannot read
      return kDiskMediaError;
#endif
    case ENXIO:
    case ENODEV:
      // The device went away under a file being written; at an open, there is no such file.
      if (!opening) return kDeviceFault;
      return reading ? kFileNotFound : kPathFileAccessError;
    default:
      if (reading) return kFileNotFound;
      return opening ? kPathFileAccessError : kDeviceIoError;
  }
}

}  // namespace orbelin
