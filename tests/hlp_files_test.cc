// The files loridex-hlp meets that are not what an author means them to be,
// through the built tool: targets of convert -o of every kind (links, other
// owners, read-only files, FIFOs, devices, directories), the end signals while
// it writes, inputs that are not help files (FIFOs with no writer, endless
// devices, directories), a standard output that fails, and memory that runs
// out.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/entry_kinds.h"
#include "tests/scratch_dir.h"

namespace loridex::testing {
namespace {

using Entries = std::map<std::string, std::string>;

const std::string kTool = [] {
  const char* named = std::getenv("LORIDEX_HLP_BINARY");
  return std::string(named != nullptr && *named != '\0' ? named : LORIDEX_HLP_BINARY);
}();

constexpr uid_t kNobody = 65534;

// The UTF-8 text converted, and what it becomes.
const std::string kText = "* CAF\xC3\x89\nbody\n**\n";
const std::string kConverted = "* CAF\x90\r\nbody\r\n**\r\n";
const std::string kOld = "old\r\n";

Entries kinds(const std::string& dir) { return entry_kinds(dir); }

struct stat stat_of(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// Runs the tool as root, or as the unprivileged user (its own group only)
// when `nobody`: then a copy of it, in a directory that every user may enter,
// since the build tree may lie where that user cannot (under /root, 0700).
proc::Run tool(const ScratchDir& dir, std::vector<std::string> args, bool nobody = false) {
  const ScratchDir bin;
  std::string program = kTool;
  if (nobody) {
    program = bin.path() + "/loridex-hlp";
    std::filesystem::copy_file(kTool, program);
    chmod(bin.path().c_str(), 0755);
    chmod(program.c_str(), 0755);
  }
  args.insert(args.begin(), program);
  return proc::run_redirected(
      dir.path(),
      [nobody] {
        if (nobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
          _exit(124);
      },
      args);
}

// One target of convert -o: how it is made in `dir` (in.txt is there), who
// runs the tool, and what must hold afterwards.
struct TargetCase {
  const char* name;
  std::function<bool(const ScratchDir& dir)> make;  // false: the host cannot make it
  std::vector<std::string> options;                 // before -o
  bool nobody;                                      // run as the unprivileged user
  int status;
  Entries entries;                                  // the directory afterwards, in.txt aside
  std::function<void(const ScratchDir& dir)> also;  // further checks; may be empty
};

bool make_file(const ScratchDir& dir, const std::string& name, mode_t mode, uid_t uid = 0,
               gid_t gid = 0) {
  dir.write(name, kOld, mode);
  return chown((dir.path() + "/" + name).c_str(), uid, gid) == 0;
}

void expect_owner_and_mode(const ScratchDir& dir, const std::string& name, uid_t uid, gid_t gid,
                           mode_t mode) {
  const struct stat st = stat_of(dir.path() + "/" + name);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_gid, gid);
  EXPECT_EQ(st.st_mode & 07777, mode);
}

const TargetCase kTargets[] = {
    {"a regular file keeps its mode",
     [](const ScratchDir& d) { return make_file(d, "out.hlp", 0640); },
     {},
     false,
     0,
     {{"out.hlp", kConverted}},
     [](const ScratchDir& d) { expect_owner_and_mode(d, "out.hlp", 0, 0, 0640); }},
    {"a new file",
     [](const ScratchDir&) { return true; },
     {},
     false,
     0,
     {{"out.hlp", kConverted}},
     {}},
    {"another user's file keeps its owner and group",
     [](const ScratchDir& d) { return make_file(d, "out.hlp", 0604, kNobody, kNobody); },
     {},
     false,
     0,
     {{"out.hlp", kConverted}},
     [](const ScratchDir& d) { expect_owner_and_mode(d, "out.hlp", kNobody, kNobody, 0604); }},
    {"a file another user may write, kept theirs by a rewrite in place",
     [](const ScratchDir& d) { return make_file(d, "out.hlp", 0666, 0, 0); },
     {},
     true,
     0,
     {{"out.hlp", kConverted}},
     [](const ScratchDir& d) { expect_owner_and_mode(d, "out.hlp", 0, 0, 0666); }},
    {"a symbolic link: the file it names is replaced beside it",
     [](const ScratchDir& d) {
       mkdir((d.path() + "/sub").c_str(), 0755);
       return make_file(d, "sub/real.hlp", 0600) &&
              symlink("sub/real.hlp", (d.path() + "/out.hlp").c_str()) == 0;
     },
     {},
     false,
     0,
     {{"out.hlp", "<link to sub/real.hlp>"}, {"sub", "<directory>"}},
     [](const ScratchDir& d) {
       EXPECT_EQ(kinds(d.path() + "/sub"), (Entries{{"real.hlp", kConverted}}));
       expect_owner_and_mode(d, "sub/real.hlp", 0, 0, 0600);
     }},
    {"a link to a link to no file yet: the file is made",
     [](const ScratchDir& d) {
       return symlink("next", (d.path() + "/out.hlp").c_str()) == 0 &&
              symlink("made.hlp", (d.path() + "/next").c_str()) == 0;
     },
     {},
     false,
     0,
     {{"out.hlp", "<link to next>"}, {"next", "<link to made.hlp>"}, {"made.hlp", kConverted}},
     {}},
    {"a file of two names is rewritten in place",
     [](const ScratchDir& d) {
       return make_file(d, "out.hlp", 0644) &&
              link((d.path() + "/out.hlp").c_str(), (d.path() + "/other").c_str()) == 0;
     },
     {},
     false,
     0,
     {{"out.hlp", kConverted}, {"other", kConverted}},
     [](const ScratchDir& d) {
       EXPECT_EQ(stat_of(d.path() + "/out.hlp").st_ino, stat_of(d.path() + "/other").st_ino);
     }},
    {"a read-only file is refused",
     [](const ScratchDir& d) { return make_file(d, "out.hlp", 0444); },
     {},
     false,
     2,
     {{"out.hlp", kOld}},
     {}},
    {"a read-only file is replaced with --force, and stays read-only",
     [](const ScratchDir& d) { return make_file(d, "out.hlp", 0444); },
     {"--force"},
     false,
     0,
     {{"out.hlp", kConverted}},
     [](const ScratchDir& d) { expect_owner_and_mode(d, "out.hlp", 0, 0, 0444); }},
    {"a file its user may not write is read-only to them",
     [](const ScratchDir& d) { return make_file(d, "out.hlp", 0644); },
     {},
     true,
     2,
     {{"out.hlp", kOld}},
     {}},
    {"--force never gives another user's file to the one who runs the tool",
     [](const ScratchDir& d) { return make_file(d, "out.hlp", 0644); },
     {"--force"},
     true,
     2,
     {{"out.hlp", kOld}},
     [](const ScratchDir& d) { expect_owner_and_mode(d, "out.hlp", 0, 0, 0644); }},
    {"a FIFO is refused, never opened",
     [](const ScratchDir& d) { return mkfifo((d.path() + "/out.hlp").c_str(), 0644) == 0; },
     {},
     false,
     2,
     {{"out.hlp", "<fifo>"}},
     {}},
    {"a device node is refused",
     [](const ScratchDir& d) {
       return mknod((d.path() + "/out.hlp").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
     },
     {},
     false,
     2,
     {{"out.hlp", "<device>"}},
     {}},
    {"a link to a FIFO is refused",
     [](const ScratchDir& d) {
       return mkfifo((d.path() + "/pipe").c_str(), 0644) == 0 &&
              symlink("pipe", (d.path() + "/out.hlp").c_str()) == 0;
     },
     {},
     false,
     2,
     {{"out.hlp", "<link to pipe>"}, {"pipe", "<fifo>"}},
     {}},
    {"a directory is refused",
     [](const ScratchDir& d) { return mkdir((d.path() + "/out.hlp").c_str(), 0755) == 0; },
     {},
     false,
     2,
     {{"out.hlp", "<directory>"}},
     {}},
};

// Runs one case; `owners`: the checks of owners, modes and identities too,
// which only a POSIX host keeps.
void run_target_case(const TargetCase& c, bool owners) {
  SCOPED_TRACE(c.name);
  const ScratchDir dir;
  chmod(dir.path().c_str(), 0777);  // the unprivileged user writes there too
  dir.write("in.txt", kText);
  if (!c.make(dir)) {
    std::printf("skipped: %s: the host cannot make it\n", c.name);
    return;
  }
  std::vector<std::string> args = {"convert", "--to-cp850"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.insert(args.end(), {"-o", "out.hlp", "in.txt"});
  const proc::Run r = tool(dir, args, c.nobody);
  ASSERT_FALSE(r.exit.hung);
  EXPECT_EQ(r.exit.status, c.status) << r.errors;
  EXPECT_EQ(r.errors.empty(), c.status == 0) << r.errors;
  if (c.status != 0) {
    EXPECT_NE(r.errors.find("out.hlp: "), std::string::npos) << r.errors;
  }
  EXPECT_EQ(r.output, "");
  Entries expected = c.entries;
  expected["in.txt"] = kText;
  EXPECT_EQ(kinds(dir.path()), expected) << "the target as it must be, and no file left over";
  if (owners && c.also) c.also(dir);
}

TEST(ConvertTargetKinds, EachKindIsTreatedWithCare) {
  for (const TargetCase& c : kTargets) run_target_case(c, true);
}

// The cases that hold on a Windows host too (run against the Windows build
// under wine): what is replaced, what is refused, and that a link and a
// second name go on naming the file.
TEST(ConvertTargetKinds, OnEveryHostTheSameFilesAreReplacedAndRefused) {
  const std::string_view every_host[] = {
      "a new file",
      "a symbolic link: the file it names is replaced beside it",
      "a file of two names is rewritten in place",
      "a read-only file is refused",
      "a read-only file is replaced with --force, and stays read-only",
      "a FIFO is refused, never opened",
      "a device node is refused",
      "a directory is refused",
  };
  for (const std::string_view name : every_host) {
    const auto c = std::find_if(std::begin(kTargets), std::end(kTargets),
                                [&](const TargetCase& t) { return t.name == name; });
    ASSERT_NE(c, std::end(kTargets)) << name;
    run_target_case(*c, false);
  }
}

// The tool converts standard input, fed a part at a time by the test, into
// out.hlp; the signal comes once the new file beside out.hlp exists.
TEST(ConvertTargetKinds, AnEndSignalRemovesTheNewFileAndEndsTheTool) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const ScratchDir dir;
    dir.write("out.hlp", kOld);
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    const pid_t child = proc::start_program(dir.path(),
                                            [&] {
                                              for (const int s : {SIGINT, SIGTERM, SIGHUP})
                                                signal(s, SIG_DFL);  // as a shell starts it
                                              dup2(feed[0], 0);
                                              close(feed[0]);
                                              close(feed[1]);
                                              const int null = open("/dev/null", O_WRONLY);
                                              dup2(null, 2);
                                            },
                                            {kTool, "convert", "--to-cp850", "-o", "out.hlp", "-"});
    close(feed[0]);
    ASSERT_EQ(write(feed[1], kText.data(), 4), 4);
    const auto new_file_made = [&] { return kinds(dir.path()).size() == 2; };
    const auto until = proc::Clock::now() + proc::kDeadline;
    while (!new_file_made() && proc::Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(new_file_made());
    // The tool is now blocked on its input, or about to be: either way the
    // signal ends it.
    kill(child, signal_number);
    const proc::Exit e = proc::wait_exit(child);
    close(feed[1]);
    EXPECT_FALSE(e.exited) << "status " << e.status;
    EXPECT_EQ(e.signal, signal_number);
    EXPECT_EQ(kinds(dir.path()), (Entries{{"out.hlp", kOld}}));
  }
}

// Inputs that no command reads: refused at once with status 2 and a message,
// never waited on.
TEST(HelpInputKinds, WhatIsNotARegularFileIsRefusedAtOnce) {
  const ScratchDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/pipe.hlp").c_str(), 0644), 0);  // no writer, ever
  ASSERT_EQ(symlink("/dev/zero", (dir.path() + "/zero.hlp").c_str()), 0);
  ASSERT_EQ(mkdir((dir.path() + "/dir.hlp").c_str(), 0755), 0);
  const std::vector<std::vector<std::string>> commands = {{"check"},
                                                          {"list"},
                                                          {"show", "", "dir"},
                                                          {"convert", "--to-utf8", ""},
                                                          {"convert", "--to-cp850", ""}};
  for (const std::string input : {"pipe.hlp", "zero.hlp", "/dev/zero", "/dev/urandom", "dir.hlp"}) {
    for (std::vector<std::string> args : commands) {
      if (args.size() == 1) args.push_back(input);
      for (std::string& a : args) {
        if (a.empty()) a = input;
      }
      args.insert(args.begin(), kTool);
      SCOPED_TRACE(args[1] + " " + input);
      const proc::Run r = proc::run_redirected(dir.path(), {}, args);
      ASSERT_FALSE(r.exit.hung);
      EXPECT_EQ(r.exit.status, 2);
      EXPECT_EQ(r.output, "");
      EXPECT_NE(r.errors.find(input + ": "), std::string::npos) << r.errors;
    }
  }
}

// A check whose findings are appended to the file it reads reads the file as
// it was when it began, as loridex reads its help file: it ends, with the
// findings of the file as it was.
TEST(HelpInputKinds, AFileAppendedToWhileItIsReadIsReadAsItWas) {
  const ScratchDir dir;
  std::string help;
  for (int i = 0; i < 3000; ++i) help += "* T" + std::to_string(i) + "\r\na, b\r\n";  // a finding
  help += "**\r\n";
  dir.write("grows.hlp", help);
  dir.write("same.hlp", help);
  const proc::Run plain = proc::run_redirected(dir.path(), {}, {kTool, "check", "same.hlp"});
  ASSERT_GT(plain.output.size(), std::size_t{1} << 17) << "more than the tool holds back";
  // A tool that read its own output would grow the file without end: a
  // limit on the file's size ends it soon instead.
  const auto small_files = [] {
    const rlimit limit{16 << 20, 16 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  const proc::Run appended = proc::run_redirected(
      dir.path(), small_files, {"sh", "-c", "exec \"$0\" check grows.hlp >>grows.hlp", kTool});
  ASSERT_FALSE(appended.exit.hung);
  EXPECT_EQ(appended.exit.status, 0) << "warnings alone do not fail a check";
  std::string expected = plain.output;
  for (std::size_t at = 0; (at = expected.find("same.hlp:", at)) != std::string::npos;) {
    expected.replace(at, 8, "grows.hlp");
  }
  EXPECT_TRUE(dir.entries().at("grows.hlp") == help + expected);

  // The same for a conversion to standard output, which reads its file twice.
  const std::string cp850 = std::string(300'000, '\x87') + "\r\n";
  dir.write("text.hlp", cp850);
  const proc::Run converted = proc::run_redirected(
      dir.path(), small_files,
      {"sh", "-c", "exec \"$0\" convert --to-utf8 text.hlp >>text.hlp", kTool});
  ASSERT_FALSE(converted.exit.hung);
  EXPECT_EQ(converted.exit.status, 0) << converted.errors;
  std::string utf8;
  for (int i = 0; i < 300'000; ++i) utf8 += "\xC3\xA7";
  EXPECT_TRUE(dir.entries().at("text.hlp") == cp850 + utf8 + "\n");
}

// Standard input is read where it is a file or a pipe, and refused where it
// is an endless device.
TEST(HelpInputKinds, StandardInputIsAFileAPipeOrRefused) {
  const ScratchDir dir;
  const std::string help = "* DIR\r\nlists\r\n**\r\n";
  dir.write("ok.hlp", help);
  const auto from = [&](const std::string& shell_input, const std::string& args) {
    return proc::run_redirected(dir.path(), {},
                                {"sh", "-c", "exec \"$0\" " + args + " " + shell_input, kTool});
  };
  struct Case {
    std::string input;  // as the shell redirects it
    std::string args;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {"<ok.hlp", "list -", 0, "1\tDIR\t1\tfound\n"},
      {"<ok.hlp", "convert --to-utf8 -", 0, "* DIR\nlists\n**\n"},
      {"<ok.hlp", "convert --to-utf8 -o - -", 0, "* DIR\nlists\n**\n"},
      {"<ok.hlp", "check -", 0, ""},
      {"</dev/zero", "check -", 2, ""},
      {"</dev/zero", "convert --to-utf8 -", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.input);
    const proc::Run r = from(c.input, c.args);
    ASSERT_FALSE(r.exit.hung);
    EXPECT_EQ(r.exit.status, c.status) << r.errors;
    EXPECT_EQ(r.output, c.output);
  }
  // Through a pipe: the show reads as the run asks, the conversion is held
  // until the whole text is known to convert.
  const proc::Run shown = from("", "show - dir <ok.hlp | cat");
  EXPECT_NE(shown.output.find("Comando: DIR\r\n\r\nlists\r\n"), std::string::npos) << shown.errors;
  const proc::Run piped = proc::run_redirected(
      dir.path(), {},
      {"sh", "-c", "printf 'a\\n\\342\\200\\234\\n' | \"$0\" convert --to-cp850 -; echo \" $?\"",
       kTool});
  EXPECT_EQ(piped.output, " 1\n") << "nothing of a text that fails";
  EXPECT_NE(piped.errors.find("<stdin>:2:1: error: U+201C"), std::string::npos) << piped.errors;
}

// Every command whose results are lost says so, with status 2.
TEST(HelpOutputFailure, AFailedWriteOfResultsIsReported) {
  const ScratchDir dir;
  dir.write("ok.hlp", "* DIR\r\nx\r\n**\r\n");
  dir.write("bad.hlp", "* DIR\nx\n**\n");
  const std::vector<std::vector<std::string>> commands = {{"check", "bad.hlp"},
                                                          {"list", "ok.hlp"},
                                                          {"show", "ok.hlp", "dir"},
                                                          {"convert", "--to-utf8", "ok.hlp"},
                                                          {"--help"},
                                                          {"--version"},
                                                          {"check", "--help"}};
  const std::function<void()> outputs[] = {
      [] { dup2(open("/dev/full", O_WRONLY), 1); },
      [] { close(1); },
  };
  for (std::size_t o = 0; o < std::size(outputs); ++o) {
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE((o == 0 ? "to /dev/full: " : "closed: ") + args[0] +
                   (args.size() > 1 ? " " + args[1] : ""));
      args.insert(args.begin(), kTool);
      const proc::Run r = proc::run_redirected(dir.path(), outputs[o], args);
      EXPECT_EQ(r.exit.status, 2);
      EXPECT_NE(r.errors.find("loridex-hlp: standard output: "), std::string::npos) << r.errors;
    }
  }
  // A check whose output is fine but has nothing to write is no failure.
  const proc::Run quiet = proc::run_redirected(dir.path(), outputs[0], {kTool, "check", "ok.hlp"});
  EXPECT_EQ(quiet.exit.status, 0);
  EXPECT_EQ(quiet.errors, "");
}

// A check whose memory runs out, under limits from just below the least at
// which it runs down to near the least at which the tool starts at all: it
// says so and ends with status 2, its results cut short, and never dies by a
// signal. (Just above that least limit, some 130 KB, the C++ run-time has
// no memory left to carry the exception to the tool's report.)
TEST(HelpMemoryLimit, RunningOutOfMemoryIsReportedNotACrash) {
  const ScratchDir dir;
  std::string help;  // many topics: the index of their names grows as the check goes
  for (int i = 0; i < 50'000; ++i) help += "* T" + std::to_string(i) + "\r\na, b\r\n";
  help += "**\r\n";
  dir.write("many.hlp", help);
  const auto with_limit = [&](rlim_t kb, const std::vector<std::string>& args) {
    std::vector<std::string> command = {kTool};
    command.insert(command.end(), args.begin(), args.end());
    return proc::run_redirected(
        dir.path(),
        [kb] {
          const rlimit limit{kb * 1024, kb * 1024};
          setrlimit(RLIMIT_AS, &limit);
        },
        command);
  };
  // The least limit, to 64 KB, at which `args` ends with status 0.
  const auto least = [&](const std::vector<std::string>& args) {
    rlim_t low = 256;
    rlim_t high = 1024 * 1024;
    while (high - low > 64) {
      const rlim_t mid = (low + high) / 2;
      (with_limit(mid, args).exit.status == 0 ? high : low) = mid;
    }
    return high;
  };
  if (with_limit(1024 * 1024, {"check", "many.hlp"}).exit.status != 0) {
    GTEST_SKIP() << "the tool does not run under a memory limit here";
  }
  const rlim_t starts = least({"--version"});
  const rlim_t checks = least({"check", "many.hlp"});
  ASSERT_GT(checks, starts + 2048) << "the check needs memory of its own";
  // A limit near the least is met a little differently from run to run:
  // there the check may still get through.
  int reported = 0;
  for (rlim_t kb = checks - 128; kb > starts + 512; kb -= 512) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    const proc::Run r = with_limit(kb, {"check", "many.hlp"});
    ASSERT_FALSE(r.exit.hung);
    ASSERT_TRUE(r.exit.exited) << "ended by signal " << r.exit.signal << ": " << r.errors;
    if (r.exit.status == 0) continue;
    EXPECT_EQ(r.exit.status, 2) << r.errors;
    EXPECT_NE(r.errors.find("loridex-hlp: out of memory: the results are incomplete"),
              std::string::npos)
        << r.errors;
    ++reported;
  }
  EXPECT_GT(reported, 0);
}

}  // namespace
}  // namespace loridex::testing
