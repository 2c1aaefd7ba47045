// Device failures: the host's errno values in the rows of the device-failure
// table, and each row ending the service at work, at every kind of request,
// with its report and nothing retried.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <string>

#include "platform/errno_classes-posix.h"
#include "runtime/errors.h"
#include "tests/error_report.h"
#include "tests/expected_answer.h"
#include "tests/fake_platform.h"

namespace loridex::testing {
namespace {

struct DeviceRow {
  SysError failure;
  const char* message;
};

// The device-failure table, a row for each class the host's errors fall into.
const DeviceRow kDeviceRows[] = {
    {SysError::write_protected, "Permission denied"},
    {SysError::invalid_unit, "Device unavailable"},
    {SysError::out_of_paper, "Out of paper"},
    {SysError::write_fault, "Device fault"},
    {SysError::drive_not_ready, "Disk not ready"},
    {SysError::unknown_medium, "Disk-media error"},
    {SysError::disk_failure, "Device I/O error"},
    {SysError::device_not_ready, "Device timeout"},
    {SysError::device_failure, "Device I/O error"},
};

struct Site {
  const char* name;
  Call call;
  int nth;
  std::uint16_t offset;  // the call site of the help lookup that fails
  bool answered;         // the whole answer is out before the failure
};

// Every kind of request a device failure can meet, in the run that finds DIR.
const Site kSites[] = {
    {"open command file", Call::open_for_reading, 1, 0x0010, false},
    {"read command file", Call::read_block, 1, 0x0018, false},
    {"close command file", Call::close_file, 1, 0x0038, false},
    {"look up command file to delete", Call::find_plain_file, 1, 0x0040, false},
    {"delete command file", Call::delete_file, 1, 0x0040, false},
    {"open help file", Call::open_for_reading, 2, 0x0058, false},
    {"read help file (the end test)", Call::read_block, 2, 0x0060, false},
    {"close help file at the end", Call::close_file, 2, 0x0140, true},
    {"write to standard output", Call::write_output, 1, 0x0148, false},
};

const std::string kHelp = "* DIR\r\nbody\r\n**\r\n";

const std::string kWholeAnswer = answer::found("DIR", {"body"});

TEST(DeviceFailure, EveryRowEndsTheServiceAtWorkWithItsReport) {
  for (const Site& site : kSites) {
    for (const DeviceRow& row : kDeviceRows) {
      SCOPED_TRACE(std::string(site.name) + ": " + row.message);
      FakePlatform p;
      p.files["LORIDEX.CMD"] = {"dir\r\n"};
      p.files["LORIDEX.HLP"] = {kHelp};
      p.fail(site.call, site.nth, row.failure);
      const RunOutcome r = run_program(p);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.output,
                (site.answered ? kWholeAnswer : "") + error_report(row.message, site.offset));
      if (site.call != Call::write_output) {
        EXPECT_EQ(p.count(site.call), site.nth) << "the failing request was tried again";
      }
      EXPECT_EQ(p.open_handles(), 0);
      EXPECT_FALSE(p.break_off);
      EXPECT_EQ(p.keys_waited, 0);  // nothing is put to the user
    }
  }
}

// The host's errno values as the services report them: a file request that
// meets them, and a byte written to standard output on each kind of device.
struct ErrnoRow {
  int error;
  const char* message;  // empty: not a failure of its own (the byte is lost)
};

TEST(DeviceFailure, HostErrorsOfFileRequests) {
  const ErrnoRow rows[] = {
      {EROFS, "Permission denied"},
      {ENXIO, "Device unavailable"},
      {ENODEV, "Device unavailable"},
      {ESTALE, "Device unavailable"},
      {ENOMEDIUM, "Disk not ready"},
      {ETIMEDOUT, "Disk not ready"},
      {EMEDIUMTYPE, "Disk-media error"},
      {EIO, "Device I/O error"},
      {EBADMSG, "Device I/O error"},
      {EUCLEAN, "Device I/O error"},
      {EREMOTEIO, "Device I/O error"},
      // Not device failures: a read refused for a sharing or lock conflict or
      // for any other cause.
      {EBUSY, "Permission denied"},
      {ENOLCK, "Permission denied"},
      {EACCES, "Path/File access error"},
      {ENOMEM, "Path/File access error"},
  };
  for (const ErrnoRow& row : rows) {
    SCOPED_TRACE(row.error);
    EXPECT_EQ(error_text(*failure_error(Request::read, file_error_class(row.error))), row.message);
  }
  for (const int device_level : {EROFS, ENXIO, ENODEV, ENOMEDIUM, EMEDIUMTYPE, EIO, ETIMEDOUT}) {
    EXPECT_TRUE(is_device_failure(file_error_class(device_level))) << device_level;
  }
}

TEST(DeviceFailure, HostErrorsOfWritesToStandardOutput) {
  struct OutputRow {
    int error;
    OutputDevice device;
    const char* message;
  };
  const OutputRow rows[] = {
      {EIO, OutputDevice::file, "Device fault"},
      {EIO, OutputDevice::character_device, "Device fault"},
      {EIO, OutputDevice::printer, "Device fault"},
      {EREMOTEIO, OutputDevice::file, "Device fault"},
      {ENOSPC, OutputDevice::printer, "Out of paper"},
      {ENOSPC, OutputDevice::file, ""},              // a full disk
      {ENOSPC, OutputDevice::character_device, ""},  // the full device
      {EDQUOT, OutputDevice::file, ""},
      {EFBIG, OutputDevice::file, ""},
      {EPIPE, OutputDevice::file, ""},
      {EAGAIN, OutputDevice::character_device, ""},
      {EROFS, OutputDevice::file, "Permission denied"},
      {ENXIO, OutputDevice::character_device, "Device unavailable"},
      {ENODEV, OutputDevice::printer, "Device unavailable"},
      {ESTALE, OutputDevice::file, "Device unavailable"},
      {ENOMEDIUM, OutputDevice::file, "Disk not ready"},
      {ETIMEDOUT, OutputDevice::file, "Disk not ready"},
      {ETIMEDOUT, OutputDevice::character_device, "Device timeout"},
      {ETIMEDOUT, OutputDevice::printer, "Device timeout"},
      {EMEDIUMTYPE, OutputDevice::file, "Disk-media error"},
      {EBADMSG, OutputDevice::file, "Device I/O error"},
      {EUCLEAN, OutputDevice::character_device, "Device I/O error"},
  };
  for (const OutputRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.error) + " on device kind " +
                 std::to_string(static_cast<int>(row.device)));
    const SysError failure = output_error_class(row.error, row.device);
    if (*row.message == '\0') {
      EXPECT_EQ(failure, SysError::none);
    } else {
      ASSERT_TRUE(is_device_failure(failure));
      EXPECT_EQ(error_text(*failure_error(Request::write, failure)), row.message);
    }
  }
}

// Sharing and lock conflicts are refused as permission denied wherever the
// system reports them for an open, a read or a close.
TEST(DeviceFailure, SharingAndLockConflictsArePermissionDenied) {
  for (const Request request : {Request::open, Request::read, Request::close}) {
    EXPECT_EQ(failure_error(request, SysError::sharing_violation), Error::permission_denied);
    EXPECT_EQ(failure_error(request, SysError::lock_violation), Error::permission_denied);
  }
}

// What standard output is, told in a child whose standard output the test sets.
TEST(DeviceFailure, StandardOutputDeviceKind) {
  auto kind_with_output = [](const char* path) {
    const pid_t child = fork();
    if (child == 0) {
      const int fd = open(path, O_WRONLY | O_CREAT, 0600);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(100);
      _exit(static_cast<int>(standard_output_device()));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  char file[] = "/tmp/loridex-kind-XXXXXX";
  const int made = mkstemp(file);
  ASSERT_GE(made, 0);
  close(made);
  EXPECT_EQ(kind_with_output(file), static_cast<int>(OutputDevice::file));
  unlink(file);
  EXPECT_EQ(kind_with_output("/dev/null"), static_cast<int>(OutputDevice::character_device));
}

}  // namespace
}  // namespace loridex::testing
