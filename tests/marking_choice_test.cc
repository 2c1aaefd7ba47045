// When a run chooses how its topic search marks blocks: not at all while the
// help file is read in its first block, the fastest marking this CPU runs as
// soon as a later block is read, and never over a marking set by hand.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "runtime/block_marks.h"
#include "runtime/channels.h"
#include "runtime/marking_choice.h"
#include "runtime/run.h"
#include "runtime/strings.h"
#include "runtime/termination.h"
#include "runtime/topic_search.h"
#include "tests/fake_platform.h"

namespace loridex::testing {
namespace {

// The last topic of every help file here.
const std::string kTail = "* ALVO\r\nO pedido.\r\n**\r\n";

// A help file of exactly `bytes` bytes (at least 40) ending with kTail:
// comment lines fill it up to that topic.
std::string help_of(std::size_t bytes) {
  const std::string& tail = kTail;
  std::string file;
  while (file.size() + tail.size() + 40 <= bytes)
    file += "# linha de comentario, so enchimento\r\n";
  file += "#" + std::string(bytes - tail.size() - file.size() - 3, '-') + "\r\n";
  return file + tail;
}

struct ChoiceCase {
  const char* what;
  std::size_t bytes;                    // the help file's length
  const char* requested;                // the command asked for: ALVO is there, NADA is not
  std::optional<MarkVariant> set;       // a marking set before the run, if any
  bool settled;                         // the marking is chosen or set after the search
  std::optional<MarkVariant> expected;  // and is this one (none given: the fastest here)
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.what; }

class MarkingChoiceCase : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(MarkingChoiceCase, IsMadeOnlyPastTheFirstBlock) {
  const ChoiceCase& c = GetParam();
  const std::string help = help_of(c.bytes);
  ASSERT_EQ(help.size(), c.bytes);
  FakePlatform p;
  p.files["LORIDEX.HLP"] = {help};
  loridex::Run run(p);
  if (c.set) run.marking = *c.set;
  start_run(run);
  StrVar requested(run), field(run), name(run);
  constexpr SearchSites kSites{Place{0x60}, Place{0x68}, Place{0x70}, Place{0x78}, Place{0x80},
                               Place{0x88}, Place{0x90}, Place{0x98}, Place{0xA0}, Place{0xA8},
                               Place{0xB0}, Place{0xB8}, Place{0xC0}, Place{0xC8}};
  assign_text(run, Place{0x30}, requested, std::string_view(c.requested));
  open_input(run, Place{0x58}, "LORIDEX.HLP", 1);
  EXPECT_FALSE(run.marking.settled() && !c.set) << c.what << ": chosen before any block was read";
  EXPECT_EQ(find_topic(run, 1, SearchVariables{field, name, requested}, kSites),
            std::string_view(c.requested) == "ALVO")
      << c.what;
  EXPECT_EQ(run.marking.settled(), c.settled) << c.what;
  const MarkVariant now = run.marking;
  EXPECT_EQ(now, c.expected.value_or(fastest_marking())) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, MarkingChoiceCase,
    ::testing::Values(ChoiceCase{"the topic well inside one block", 200, "ALVO", std::nullopt,
                                 false, MarkVariant::none},
                      ChoiceCase{"one block read to its end and past it", kBlockSize, "NADA",
                                 std::nullopt, false, MarkVariant::none},
                      ChoiceCase{"a second block of one byte", kBlockSize + 1, "NADA", std::nullopt,
                                 true, std::nullopt},
                      ChoiceCase{"the topic at the second block's start", kBlockSize + kTail.size(),
                                 "ALVO", std::nullopt, true, std::nullopt},
                      ChoiceCase{"the topic after forty blocks", 40 * kBlockSize, "ALVO",
                                 std::nullopt, true, std::nullopt},
                      ChoiceCase{"a marking set by hand holds", 40 * kBlockSize, "ALVO",
                                 MarkVariant::portable, true, MarkVariant::portable},
                      ChoiceCase{"no marking set by hand holds", 40 * kBlockSize, "ALVO",
                                 MarkVariant::none, true, MarkVariant::none}));

}  // namespace
}  // namespace loridex::testing
