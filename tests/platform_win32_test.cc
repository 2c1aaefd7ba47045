// The Windows platform against the host's own files and handles: names
// matched whatever their case, the attributes that keep a file out of the
// look-up or refuse its delete, other programs' sharing and locks, and
// standard output as a file, a closed pipe or the NUL device.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_calls-win32.h"
#include "platform/console_probe-win32.h"
#include "platform/console_sequences.h"
#include "platform/console_state-win32.h"
#include "platform/error_classes-win32.h"
#include "platform/platform-win32.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/run.h"
#include "runtime/termination.h"
#include "tests/case_name.h"
#include "tests/fake_platform.h"

namespace loridex::testing {
namespace {

// A fresh directory made the current one for the test's length.
class InScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    wchar_t name[MAX_PATH];
    GetTempFileNameW(temp, L"ldx", 0, name);
    DeleteFileW(name);
    ASSERT_TRUE(CreateDirectoryW(name, nullptr));
    dir_ = name;
    GetCurrentDirectoryW(MAX_PATH, temp);
    previous_ = temp;
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
  }
  void TearDown() override {
    SetCurrentDirectoryW(previous_.c_str());
    for (const std::wstring& f : made_) {
      SetFileAttributesW((dir_ + L"\\" + f).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((dir_ + L"\\" + f).c_str());
      RemoveDirectoryW((dir_ + L"\\" + f).c_str());
    }
    RemoveDirectoryW(dir_.c_str());
  }

  void make_file(const std::wstring& name, const std::string& bytes, DWORD attributes = 0) {
    made_.push_back(name);
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    if (attributes != 0) ASSERT_TRUE(SetFileAttributesW(name.c_str(), attributes));
  }
  void make_directory(const std::wstring& name) {
    made_.push_back(name);
    ASSERT_TRUE(CreateDirectoryW(name.c_str(), nullptr));
  }
  void rename(const std::wstring& from, const std::wstring& to) {
    made_.push_back(to);
    ASSERT_TRUE(MoveFileW(from.c_str(), to.c_str()));
  }
  static std::string bytes_of_file(const std::wstring& name) {
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    char bytes[64];
    DWORD n = 0;
    ReadFile(h, bytes, sizeof bytes, &n, nullptr);
    CloseHandle(h);
    return std::string(bytes, n);
  }
  static bool exists(const std::wstring& name) {
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string read_all(int handle) {
    std::string bytes;
    std::uint8_t block[512];
    for (;;) {
      const ReadResult r = platform.read_block(handle, block);
      EXPECT_EQ(r.error, SysError::none);
      if (r.count == 0 || r.error != SysError::none) return bytes;
      bytes.append(reinterpret_cast<const char*>(block), r.count);
    }
  }

  Win32Platform platform;
  std::wstring dir_;

 private:
  std::wstring previous_;
  std::vector<std::wstring> made_;
};

TEST_F(InScratchDirectory, FullNameHasTheDriveAndBackslashes) {
  std::string full;
  ASSERT_EQ(platform.full_name("LORIDEX.CMD", full), SysError::none);
  ASSERT_GE(full.size(), 3u);
  EXPECT_EQ(full.substr(1, 2), ":\\") << full;
  EXPECT_EQ(full.find('/'), std::string::npos) << full;
  EXPECT_EQ(full.substr(full.size() - 12), "\\LORIDEX.CMD") << full;
  EXPECT_EQ(full.find("\\\\"), std::string::npos) << full;
}

TEST_F(InScratchDirectory, NamesMatchWhateverTheCase) {
  make_file(L"LORIDEX.CMD", "dir\r\n");
  const OpenResult opened = platform.open_for_reading("loridex.cmd");
  ASSERT_EQ(opened.error, SysError::none);
  EXPECT_EQ(read_all(opened.handle), "dir\r\n");
  EXPECT_EQ(platform.close_file(opened.handle), SysError::none);
  EXPECT_EQ(platform.find_plain_file("Loridex.Cmd"), SysError::none);
  EXPECT_EQ(platform.delete_file("loridex.cmd"), SysError::none);
  EXPECT_FALSE(exists(L"LORIDEX.CMD"));
}

// What happens to the request around this run's read and delete.
enum class Meanwhile {
  nothing,
  read_first_by_another_run,  // which has not deleted it yet
  deleted_by_another_run,     // that read it first
  replaced_after_another_run,
  replaced_by_a_host,
  made_read_only,
};

struct DeleteCase {
  const char* name;
  Meanwhile meanwhile;
  SysError result;
  std::string left;  // the bytes under LORIDEX.CMD afterwards; "<none>" when it is gone
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteAfterRead : public InScratchDirectory,
                        public ::testing::WithParamInterface<DeleteCase> {};

// Only the file read goes, and only by the run that opened it first: any
// other run that read it reports it gone and leaves it, and a new request
// that a host put under the name stays.
TEST_P(DeleteAfterRead, RemovesTheFileReadOnce) {
  const DeleteCase& c = GetParam();
  const Meanwhile m = c.meanwhile;
  make_file(L"LORIDEX.CMD", "old\r\n");
  Win32Platform other;
  const bool other_first = m == Meanwhile::read_first_by_another_run ||
                           m == Meanwhile::deleted_by_another_run ||
                           m == Meanwhile::replaced_after_another_run;
  if (other_first) {
    const OpenResult read = other.open_for_reading("loridex.cmd");
    ASSERT_EQ(read.error, SysError::none);
    other.close_file(read.handle);
  }
  const OpenResult opened = platform.open_for_reading("LORIDEX.CMD");
  ASSERT_EQ(opened.error, SysError::none);
  EXPECT_EQ(read_all(opened.handle), "old\r\n");
  platform.close_file(opened.handle);
  if (m == Meanwhile::deleted_by_another_run || m == Meanwhile::replaced_after_another_run) {
    ASSERT_EQ(other.delete_file("loridex.cmd"), SysError::none);
  }
  if (m == Meanwhile::replaced_after_another_run) make_file(L"LORIDEX.CMD", "new\r\n");
  if (m == Meanwhile::replaced_by_a_host) {
    // Away first: the system refuses to rename over a file held open.
    make_file(L"NEW.TMP", "new\r\n");
    ASSERT_TRUE(MoveFileW(L"LORIDEX.CMD", L"OLD.TMP"));
    ASSERT_TRUE(DeleteFileW(L"OLD.TMP"));
    ASSERT_TRUE(MoveFileW(L"NEW.TMP", L"LORIDEX.CMD"));
  }
  if (m == Meanwhile::made_read_only) {
    ASSERT_TRUE(SetFileAttributesW(L"LORIDEX.CMD", FILE_ATTRIBUTE_READONLY));
  }
  EXPECT_EQ(platform.delete_file("loridex.cmd"), c.result);
  EXPECT_EQ(bytes_of_file(L"LORIDEX.CMD"), c.left);
}

const DeleteCase kDeleteCases[] = {
    {"nothing in between", Meanwhile::nothing, SysError::none, "<none>"},
    {"another run read it first", Meanwhile::read_first_by_another_run, SysError::file_not_found,
     "old\r\n"},
    {"another run read it first and deleted it", Meanwhile::deleted_by_another_run,
     SysError::file_not_found, "<none>"},
    {"another run deleted it and a new request came", Meanwhile::replaced_after_another_run,
     SysError::file_not_found, "new\r\n"},
    {"a host put a new request in its place", Meanwhile::replaced_by_a_host, SysError::none,
     "new\r\n"},
    {"made read-only", Meanwhile::made_read_only, SysError::access_denied, "old\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, DeleteAfterRead, ::testing::ValuesIn(kDeleteCases), CaseName());

// A host that renames a new request into place right after the read keeps
// it, and the file read, now under another name, stays too.
TEST_F(InScratchDirectory, TheDeleteLeavesAFileThatTookTheNameAfterTheRead) {
  make_file(L"LORIDEX.CMD", "old\r\n");
  const OpenResult opened = platform.open_for_reading("LORIDEX.CMD");
  ASSERT_EQ(opened.error, SysError::none);
  EXPECT_EQ(read_all(opened.handle), "old\r\n");
  platform.close_file(opened.handle);
  rename(L"LORIDEX.CMD", L"TAKEN.CMD");
  make_file(L"LORIDEX.CMD", "new\r\n");
  EXPECT_EQ(platform.delete_file("loridex.cmd"), SysError::none);
  EXPECT_EQ(bytes_of_file(L"LORIDEX.CMD"), "new\r\n");
  EXPECT_EQ(bytes_of_file(L"TAKEN.CMD"), "old\r\n");
}

// Runs that read one request and delete it at the same moment: the one that
// opened it first deletes it, every other finds it gone.
TEST_F(InScratchDirectory, OfRunsDeletingOneRequestAtOnceOneDeletesIt) {
  make_file(L"LORIDEX.CMD", "dir\r\n");
  constexpr int kRuns = 8;
  std::vector<std::unique_ptr<Win32Platform>> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.push_back(std::make_unique<Win32Platform>());
    const OpenResult read = runs.back()->open_for_reading("LORIDEX.CMD");
    ASSERT_EQ(read.error, SysError::none);
    runs.back()->close_file(read.handle);
  }
  std::vector<SysError> results(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&, i] { results[i] = runs[i]->delete_file("loridex.cmd"); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(results[0], SysError::none);
  EXPECT_EQ(std::count(results.begin(), results.end(), SysError::none), 1);
  EXPECT_EQ(std::count(results.begin(), results.end(), SysError::file_not_found), kRuns - 1);
  EXPECT_FALSE(exists(L"LORIDEX.CMD"));
}

// A file appended to while it is read (standard output of the run appended
// to it by a program the check cannot see) is read as it was at the open.
TEST_F(InScratchDirectory, AFileIsReadNoFurtherThanItsSizeAtTheOpen) {
  make_file(L"GROWS.TXT", std::string(600, 'x'));
  const OpenResult opened = platform.open_for_reading("GROWS.TXT");
  ASSERT_EQ(opened.error, SysError::none);
  const HANDLE writer =
      CreateFileW(L"GROWS.TXT", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::uint8_t block[512];
  EXPECT_EQ(platform.read_block(opened.handle, block).count, 512u);
  DWORD written = 0;
  WriteFile(writer, std::string(700, 'y').data(), 700, &written, nullptr);
  EXPECT_EQ(read_all(opened.handle), std::string(88, 'x'));
  CloseHandle(writer);
  platform.close_file(opened.handle);
}

// Only files on a disk are read, and never the one standard output writes to.
TEST_F(InScratchDirectory, DevicesAndTheOutputFileAreNotRead) {
  EXPECT_EQ(platform.open_for_reading("NUL").error, SysError::access_denied);
  make_file(L"OUT.TXT", "");
  const HANDLE out = CreateFileW(L"OUT.TXT", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  const SysError reading_output = platform.open_for_reading("out.txt").error;
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(out);
  EXPECT_EQ(reading_output, SysError::access_denied);
}

TEST_F(InScratchDirectory, ReadsInBlocksToTheEnd) {
  make_file(L"BIG.TXT", std::string(1000, 'x'));
  const OpenResult opened = platform.open_for_reading("BIG.TXT");
  ASSERT_EQ(opened.error, SysError::none);
  std::uint8_t block[512];
  EXPECT_EQ(platform.read_block(opened.handle, block).count, 512u);
  EXPECT_EQ(platform.read_block(opened.handle, block).count, 488u);
  EXPECT_EQ(platform.read_block(opened.handle, block).count, 0u);
  platform.close_file(opened.handle);
}

enum class Kind { plain, read_only, hidden, system, directory, missing, missing_directory };

struct EntryCase {
  const char* name;
  Kind kind;
  SysError open;
  SysError find;
  SysError remove;
  bool left;  // the entry is still there after the delete
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class Entries : public InScratchDirectory, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(Entries, OpenLookUpAndDelete) {
  const EntryCase& c = GetParam();
  std::string name = "ENTRY.TXT";
  switch (c.kind) {
    case Kind::plain:
      make_file(L"ENTRY.TXT", "x");
      break;
    case Kind::read_only:
      make_file(L"ENTRY.TXT", "x", FILE_ATTRIBUTE_READONLY);
      break;
    case Kind::hidden:
      make_file(L"ENTRY.TXT", "x", FILE_ATTRIBUTE_HIDDEN);
      break;
    case Kind::system:
      make_file(L"ENTRY.TXT", "x", FILE_ATTRIBUTE_SYSTEM);
      break;
    case Kind::directory:
      make_directory(L"ENTRY.TXT");
      break;
    case Kind::missing:
      break;
    case Kind::missing_directory:
      name = "NODIR\\ENTRY.TXT";
      break;
  }
  const OpenResult opened = platform.open_for_reading(name);
  EXPECT_EQ(opened.error, c.open);
  if (opened.error == SysError::none) platform.close_file(opened.handle);
  EXPECT_EQ(platform.find_plain_file(name), c.find);
  EXPECT_EQ(platform.delete_file(name), c.remove);
  EXPECT_EQ(exists(L"ENTRY.TXT"), c.left);
}

using enum SysError;
const EntryCase kEntries[] = {
    {"plain file", Kind::plain, none, none, none, false},
    {"read-only file refuses its delete", Kind::read_only, none, none, access_denied, true},
    {"hidden file is read but not found", Kind::hidden, none, file_not_found, file_not_found, true},
    {"system file is read but not found", Kind::system, none, file_not_found, file_not_found, true},
    {"directory", Kind::directory, access_denied, file_not_found, file_not_found, true},
    {"missing file", Kind::missing, file_not_found, file_not_found, file_not_found, false},
    {"missing directory", Kind::missing_directory, path_not_found, path_not_found, path_not_found,
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, Entries, ::testing::ValuesIn(kEntries), CaseName());

// Wine runs the tests on a POSIX host, whose file locks do not stop a read.
bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Another program holds the file: opened without sharing.
TEST_F(InScratchDirectory, AFileHeldWithoutSharingIsASharingViolation) {
  make_file(L"HELD.TXT", "h");
  const HANDLE held =
      CreateFileW(L"HELD.TXT", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform.open_for_reading("HELD.TXT").error, sharing_violation);
  EXPECT_EQ(platform.delete_file("HELD.TXT"), sharing_violation);
  CloseHandle(held);
  EXPECT_TRUE(exists(L"HELD.TXT"));
}

// Another program has locked a region of the file: the read of it is refused.
TEST_F(InScratchDirectory, AReadOfALockedRegionIsALockViolation) {
  if (under_wine()) GTEST_SKIP() << "wine does not enforce byte-range locks on reads";
  make_file(L"HELD.TXT", std::string(100, 'h'));
  const OpenResult opened = platform.open_for_reading("HELD.TXT");
  ASSERT_EQ(opened.error, none);
  const HANDLE locker =
      CreateFileW(L"HELD.TXT", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(LockFile(locker, 0, 0, 100, 0));
  std::uint8_t block[512];
  EXPECT_EQ(platform.read_block(opened.handle, block).error, lock_violation);
  UnlockFile(locker, 0, 0, 100, 0);
  CloseHandle(locker);
  EXPECT_EQ(platform.read_block(opened.handle, block).count, 100u);
  platform.close_file(opened.handle);
}

// Standard output replaced for one test.
class StandardOutput {
 public:
  explicit StandardOutput(HANDLE h) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, h);
  }
  ~StandardOutput() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

 private:
  HANDLE saved_;
};

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST_F(InScratchDirectory, StandardOutputToAFileAPipeOrTheNulDevice) {
  const HANDLE file = CreateFileW(L"OUT.TXT", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    const StandardOutput out(file);
    EXPECT_FALSE(platform.output_is_terminal());
    EXPECT_EQ(output_device(file), OutputDevice::disk);
    EXPECT_EQ(platform.write_output(bytes_of("a\xCD\r\n")), none);
  }
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char back[8] = {};
  DWORD n = 0;
  ReadFile(file, back, sizeof back, &n, nullptr);
  EXPECT_EQ(std::string(back, n), "a\xCD\r\n");
  CloseHandle(file);

  // A pipe whose reader has gone: the bytes are lost, quietly.
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  CloseHandle(reader);
  {
    const StandardOutput out(writer);
    EXPECT_EQ(platform.write_output(bytes_of("lost")), none);
  }
  CloseHandle(writer);

  const HANDLE nul =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  {
    const StandardOutput out(nul);
    EXPECT_FALSE(platform.output_is_terminal());
    EXPECT_EQ(output_device(nul), OutputDevice::character_device);
    EXPECT_EQ(platform.write_output(bytes_of("gone")), none);
  }
  CloseHandle(nul);
}

// The system's failure codes as the run reports them: the rows of the file
// and device failure tables, disk or character device as the request's is.
constexpr std::optional<Error> kLost;  // the byte is lost; the run goes on

struct CodeCase {
  const char* name;
  DWORD code;
  std::optional<Error> on_open;          // a failing open
  std::optional<Error> on_disk_write;    // a failing write to a file or a pipe
  std::optional<Error> on_device_write;  // a failing write to a character device
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class Codes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(Codes, FallInTheirRows) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(failure_error(Request::open, file_error_class(c.code)), c.on_open);
  EXPECT_EQ(failure_error(Request::write, output_error_class(c.code, OutputDevice::disk)),
            c.on_disk_write);
  EXPECT_EQ(
      failure_error(Request::write, output_error_class(c.code, OutputDevice::character_device)),
      c.on_device_write);
}

const CodeCase kCodes[] = {
    {"file not found", ERROR_FILE_NOT_FOUND, Error::file_not_found, kLost, kLost},
    {"path not found", ERROR_PATH_NOT_FOUND, Error::path_not_found, kLost, kLost},
    {"no handle free", ERROR_TOO_MANY_OPEN_FILES, Error::file_not_found, kLost, kLost},
    {"access denied", ERROR_ACCESS_DENIED, Error::path_file_access_error, kLost, kLost},
    {"sharing violation", ERROR_SHARING_VIOLATION, Error::permission_denied, kLost, kLost},
    {"lock violation", ERROR_LOCK_VIOLATION, Error::permission_denied, kLost, kLost},
    {"write-protected", ERROR_WRITE_PROTECT, Error::permission_denied, Error::permission_denied,
     Error::permission_denied},
    {"invalid unit", ERROR_BAD_UNIT, Error::device_unavailable, Error::device_unavailable,
     Error::device_unavailable},
    {"out of paper", ERROR_OUT_OF_PAPER, Error::out_of_paper, Error::out_of_paper,
     Error::out_of_paper},
    {"write fault", ERROR_WRITE_FAULT, Error::device_fault, Error::device_fault,
     Error::device_fault},
    {"not ready", ERROR_NOT_READY, Error::disk_not_ready, Error::disk_not_ready,
     Error::device_timeout},
    {"no medium", ERROR_NO_MEDIA_IN_DRIVE, Error::disk_not_ready, Error::disk_not_ready,
     Error::device_timeout},
    {"unknown medium", ERROR_NOT_DOS_DISK, Error::disk_media_error, Error::disk_media_error,
     Error::device_io_error},
    {"data error", ERROR_CRC, Error::device_io_error, Error::device_io_error,
     Error::device_io_error},
    {"general failure", ERROR_GEN_FAILURE, Error::device_io_error, Error::device_io_error,
     Error::device_io_error},
    {"full disk", ERROR_DISK_FULL, Error::file_not_found, kLost, kLost},
    {"closed pipe", ERROR_NO_DATA, Error::file_not_found, kLost, kLost},
    {"unknown code", 0xFFFF, Error::file_not_found, kLost, kLost},
};

INSTANTIATE_TEST_SUITE_P(Table, Codes, ::testing::ValuesIn(kCodes), CaseName());

// The display through the console's own interface, on a screen buffer of the
// console the test runs in, never shown. Skipped without a console; ctest
// runs these in a terminal too.
class OnAConsole : public ::testing::Test {
 protected:
  static constexpr WORD kOwnColours = 0x1F;  // white on blue
  static constexpr Place kHere{0x0042};

  void SetUp() override {
    buffer_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (buffer_ == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(buffer_, &info)) {
      GTEST_SKIP() << "no console";
    }
    columns_ = info.srWindow.Right - info.srWindow.Left + 1;
    rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    top_ = info.srWindow.Top;
    SetConsoleTextAttribute(buffer_, kOwnColours);
    DWORD done = 0;
    FillConsoleOutputAttribute(buffer_, kOwnColours,
                               static_cast<DWORD>(info.dwSize.X * info.dwSize.Y), COORD{0, 0},
                               &done);
  }
  void TearDown() override {
    if (buffer_ != INVALID_HANDLE_VALUE) CloseHandle(buffer_);
  }

  void show_before(int row, const std::wstring& text) {
    DWORD done = 0;
    WriteConsoleOutputCharacterW(buffer_, text.data(), static_cast<DWORD>(text.size()),
                                 COORD{0, static_cast<SHORT>(top_ + row - 1)}, &done);
  }
  // Runs `prints` in screen mode with the console's cursor where `cursor` says
  // (at the top when it is not known), to the end of the run, and carries out
  // what the run wrote on the buffer.
  template <typename Prints>
  void run(CursorPosition cursor, Prints&& prints) {
    const int row = cursor.known ? cursor.row : 1;
    const int column = cursor.known ? cursor.column : 1;
    SetConsoleCursorPosition(
        buffer_, COORD{static_cast<SHORT>(column - 1), static_cast<SHORT>(top_ + row - 1)});
    FakePlatform platform;
    platform.stdout_is_terminal = true;
    platform.size = {columns_, rows_};
    platform.cursor = cursor;
    {
      loridex::Run run(platform);
      start_run(run);
      prints(run);
      try {
        end_run(run, kHere);
      } catch (const ProcessEnded&) {
      }
    }
    Win32ConsoleCalls calls(buffer_, kOwnColours);
    ConsoleSequences sequences(calls, kOwnColours);
    sequences.write(
        {reinterpret_cast<const std::uint8_t*>(platform.output.data()), platform.output.size()});
  }
  // A row as it stands, without its trailing blanks.
  std::wstring row(int r) {
    std::wstring text(static_cast<std::size_t>(columns_), L' ');
    DWORD done = 0;
    ReadConsoleOutputCharacterW(buffer_, text.data(), static_cast<DWORD>(columns_),
                                COORD{0, static_cast<SHORT>(top_ + r - 1)}, &done);
    return text.erase(text.find_last_not_of(L' ') + 1);
  }
  WORD colours_at(int r, int column) {
    WORD attributes = 0;
    DWORD done = 0;
    ReadConsoleOutputAttribute(
        buffer_, &attributes, 1,
        COORD{static_cast<SHORT>(column - 1), static_cast<SHORT>(top_ + r - 1)}, &done);
    return attributes;
  }

  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  int columns_ = 0;
  int rows_ = 0;
  SHORT top_ = 0;
};

TEST_F(OnAConsole, OnlyTheViewScrollsInTheTextColourAndTheConsoleIsPutBack) {
  show_before(rows_ - 1, L"prompt");
  show_before(rows_, L"bottom line");
  run({true, rows_, 1}, [](loridex::Run& r) {
    print_line(r, kHere, "one");
    print_line(r, kHere, "\xCD\x87\x01 two");
  });
  EXPECT_EQ(row(rows_ - 4), L"prompt");
  EXPECT_EQ(row(rows_ - 3), L"one");
  EXPECT_EQ(row(rows_ - 2), L"\u2550\u00E7\u263A two");
  EXPECT_EQ(row(rows_ - 1), L"");
  EXPECT_EQ(row(rows_), L"bottom line");
  EXPECT_EQ(colours_at(rows_ - 3, 1), 0x07);
  EXPECT_EQ(colours_at(rows_ - 1, columns_), 0x07);  // the emptied row
  EXPECT_EQ(colours_at(rows_, 1), kOwnColours);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(buffer_, &info);
  EXPECT_EQ(info.wAttributes, kOwnColours);
  EXPECT_EQ(info.dwCursorPosition.Y - top_ + 1, rows_ - 1);
  EXPECT_EQ(info.dwCursorPosition.X, 0);
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(buffer_, &cursor);
  EXPECT_TRUE(cursor.bVisible);
}

TEST_F(OnAConsole, AnUnknownCursorEmptiesTheWindowFirst) {
  show_before(1, L"old text");
  run({false, 0, 0}, [](loridex::Run& r) { print_line(r, kHere, "new"); });
  EXPECT_EQ(row(1), L"new");
  EXPECT_EQ(row(rows_), L"");
  EXPECT_EQ(colours_at(rows_, columns_), 0x07);
}

// The probe of the terminal sequences, with the console's terminal mode on and
// off: it leaves the cells, colours and cursor as they were, and its answer is
// what the console does with a cursor sequence.
TEST_F(OnAConsole, TheSequenceProbeTellsTheTruthAndLeavesNoTrace) {
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(buffer_, &mode));
  for (const bool terminal_mode : {true, false}) {
    SCOPED_TRACE(terminal_mode ? "terminal mode" : "no terminal mode");
    const DWORD asked = terminal_mode
                            ? mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING
                            : mode & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    const bool taken = SetConsoleMode(buffer_, asked) != 0;
    show_before(3, L"abcdefgh");
    const COORD cursor{5, static_cast<SHORT>(top_ + 2)};
    SetConsoleCursorPosition(buffer_, cursor);
    const bool carried_out = sequences_carried_out(buffer_);
    EXPECT_EQ(row(3), L"abcdefgh");
    EXPECT_EQ(colours_at(3, 1), kOwnColours);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(buffer_, &info);
    EXPECT_EQ(info.dwCursorPosition.X, cursor.X);
    EXPECT_EQ(info.dwCursorPosition.Y, cursor.Y);
    // What the console does with the sequence, seen on a row of its own.
    SetConsoleCursorPosition(buffer_, COORD{10, static_cast<SHORT>(top_ + 5)});
    DWORD written = 0;
    WriteConsoleW(buffer_, L"\x1b[C", 3, &written, nullptr);
    GetConsoleScreenBufferInfo(buffer_, &info);
    EXPECT_EQ(carried_out, info.dwCursorPosition.X == 11);
    if (!taken || !terminal_mode) EXPECT_FALSE(carried_out);
  }
  SetConsoleMode(buffer_, mode);
}

// The run's cursor hidden and shown through the console's interface, whether
// the console carries out the terminal sequences or its interface draws.
TEST_F(OnAConsole, TheCursorIsHiddenAndShownOnEitherPath) {
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, buffer_);
  CONSOLE_CURSOR_INFO cursor{};
  bool hidden_while_drawing = true;
  bool shown_after = false;
  {
    Win32Platform platform;
    platform.set_display_restore("\x1b[?25h\x1b[0m");
    platform.write_output(bytes_of("\x1b[?25l\x1b[2;1Hx"));
    GetConsoleCursorInfo(buffer_, &cursor);
    hidden_while_drawing = cursor.bVisible == FALSE;
    platform.write_output(bytes_of("\x1b[?25h"));
    GetConsoleCursorInfo(buffer_, &cursor);
    shown_after = cursor.bVisible != FALSE;
    win32_console::put_output_back(false);
    win32_console::g_restore.output = nullptr;
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  EXPECT_TRUE(hidden_while_drawing);
  EXPECT_TRUE(shown_after);
}

// What a console showed, for a failure's message.
std::string utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n,
                      nullptr, nullptr);
  return bytes;
}

// A program of the build tree, by its path below the build folder.
std::wstring built_program(const wchar_t* below) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  path.resize(path.rfind(L'\\'));  // the tests' folder
  path.resize(path.rfind(L'\\'));  // the build folder
  return path + below;
}

// Runs `command` in `directory` (the current one when empty) with standard
// output and error on the console screen buffer `out` and no standard input;
// its exit status, or -1 when it could not be started or did not end.
long run_on_console(HANDLE out, std::wstring command, const std::wstring& directory) {
  HANDLE inherited = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &inherited, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return -1;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = inherited;
  startup.hStdError = inherited;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     directory.empty() ? nullptr : directory.c_str(), &startup, &process);
  CloseHandle(inherited);
  if (!started) return -1;
  DWORD status = 0;
  const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return ended ? static_cast<long>(status) : -1;
}

void write_whole_file(const std::wstring& name, const std::string& bytes) {
  const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

// The tool in a console whose code page is 850: its UTF-8 shows as the
// characters it encodes (the rule of the banner, an accented letter), and the
// console's code page is 850 again when it has ended.
TEST_F(OnAConsole, TheToolShowsUtf8AndPutsTheCodePageBack) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring help = std::wstring(temp) + L"LDXTOOL.HLP";
  write_whole_file(help, "* DIR\r\nsubdiret\xA2rios\r\n**\r\n");
  const UINT before = GetConsoleOutputCP();
  ASSERT_TRUE(SetConsoleOutputCP(850));
  SetConsoleCursorPosition(buffer_, COORD{0, top_});
  const long status = run_on_console(
      buffer_, L"\"" + built_program(L"\\hlp\\loridex-hlp.exe") + L"\" show \"" + help + L"\" dir",
      L"");
  const UINT after = GetConsoleOutputCP();
  SetConsoleOutputCP(before);
  DeleteFileW(help.c_str());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(after, 850u);
  std::wstring shown;
  for (int r = 1; r <= rows_; ++r) shown += row(r) + L"\n";
  EXPECT_NE(shown.find(L"\u2550\u2550\u2550"), std::wstring::npos) << utf8(shown);
  EXPECT_NE(shown.find(L"subdiret\u00F3rios"), std::wstring::npos) << utf8(shown);
}

}  // namespace
}  // namespace loridex::testing

#endif  // _WIN32
