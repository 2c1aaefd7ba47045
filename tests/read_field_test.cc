// read_field and at_end on byte strings held by the fake platform.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "tests/case_name.h"
#include "tests/fake_run.h"

namespace loridex::testing {
namespace {

using namespace std::string_literals;

// The room the open channel's record takes: 544 bytes and its resolved name
// "/HOME/USER/FIELDS.TXT" (21 bytes, rounded up to 22).
constexpr std::size_t kRecordRoom = 544 + 22;

struct FieldCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> fields;
  bool past_end = false;  // the reading ends with error 62
  bool test_end = true;   // at_end ahead of every read; else read until a read fails
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

const std::string k300 = std::string(300, 'x');

const FieldCase kFieldCases[] = {
    {"plain line", "dir\r\n", {"dir"}},
    {"two lines", "one\r\ntwo\r\n", {"one", "two"}},
    {"leading spaces and tabs, trailing spaces", "  \t dir x  \r\n", {"dir x"}},
    {"trailing tab stays", "dir \t \r\n", {"dir \t"}},
    {"empty line and line of spaces", "\r\n   \r\nx\r\n", {"", "", "x"}},
    {"NUL dropped, plain", "d\0i\0r\0\r\n"s, {"dir"}},
    {"NUL dropped, quoted", "\"a\0b\"\r\n"s, {"ab"}},
    {"NUL ahead of leading space", "\0 a\r\n"s, {"a"}},
    {"CR alone ends a line", "a\rb\r", {"a", "b"}},
    {"CR CR LF gives an empty field", "a\r\r\nb", {"a", "", "b"}},
    {"LF alone joins lines", "a\nb\n\nc\r\n", {"abc"}},
    {"LF CR does not end a field", "a\n\rb\r\n", {"ab"}},
    {"LF CR then CR ends it", "a\n\r\rb\r\n", {"a", "b"}},
    {"LF CR LF joins", "a\n\r\nb\r\n", {"ab"}},
    {"LF after CR LF is dropped", "a\r\n\nb\r\n", {"a", "b"}},
    {"LF then comma", "a\n,b", {"a", "b"}},
    {"two commas give three fields", "a, b ,  c\r\n", {"a", "b", "c"}},
    {"adjacent commas give an empty field", "a,,b\r\n", {"a", "", "b"}},
    {"trailing comma gives one more empty field", "a,\r\n", {"a", ""}},
    {"comma at end of data gives none", "a,", {"a"}},
    {"quoted field keeps commas and spaces", "\"  x, y  \"\r\n", {"  x, y  "}},
    {"comma after quote is consumed", "\"x, y\",z\r\n", {"x, y", "z"}},
    {"text after quote is the next field", "\"x\"yz\r\n", {"x", "yz"}},
    {"spaces then comma after quote", "\"x\"  , y\r\n", {"x", "y"}},
    {"spaces then CR after quote", "\"x\"   \r\nnext\r\n", {"x", "next"}},
    {"spaces ahead of quote", "   \"a\"\r\n", {"a"}},
    {"quoted CR LF stays", "\"a\r\nb\"\r\n", {"a\r\nb"}},
    {"quoted field without closing quote", "\"unclosed", {"unclosed"}},
    {"two quotes give an empty field", "\"\"\r\nx\r\n", {"", "x"}},
    {"lone quote at end of data", "\"", {""}},
    {"tab then quote: rest of line lost", "\t\"ab\" cd\r\nnext\r\n", {"ab", "next"}},
    {"tab then quote: comma still ends the raw text", "\t\"a,b\"\r\n", {"a", "b\""}},
    {"quote inside a plain field stays", "say \"hi\"\r\n", {"say \"hi\""}},
    {"end-of-data byte after line end",
     "a\r\n\x1A"
     "b\r\n",
     {"a"}},
    {"end-of-data byte inside a line",
     "ab\x1A"
     "cd",
     {"ab"}},
    {"end-of-data byte inside quotes",
     "\"ab\x1A"
     "cd\"",
     {"ab"}},
    {"end-of-data byte first",
     "\x1A"
     "dir\r\n",
     {}},
    {"end-of-data byte first, read anyway",
     "\x1A"
     "dir\r\n",
     {},
     true,
     false},
    {"spaces-only tail", "a\r\n   ", {"a"}, true},
    {"spaces then end-of-data byte",
     "a\r\n  \x1A"
     "b",
     {"a"},
     true},
    {"empty file", "", {}},
    {"empty file, read anyway", "", {}, true, false},
    {"last line without line end", "a\r\nb", {"a", "b"}},
    {"read past the last field", "a\r\n", {"a"}, true, false},
    {"field of 254 bytes", std::string(254, 'y') + "\r\n", {std::string(254, 'y')}},
    {"field of 255 bytes", std::string(255, 'y') + "\r\n", {std::string(255, 'y')}},
    {"field of 256 bytes", std::string(256, 'y') + "\r\n", {std::string(256, 'y')}},
    {"field of 510 bytes", std::string(510, 'y') + "\r\n", {std::string(510, 'y')}},
    {"long field, trailing spaces cut",
     "\t " + k300 + "  a" + k300 + "   \r\nz",
     {k300 + "  a" + k300, "z"}},
    {"long quoted field with commas",
     "\"" + k300 + ", " + k300 + "\",z",
     {k300 + ", " + k300, "z"}},
};

class ReadFieldCases : public ::testing::TestWithParam<FieldCase> {};

// Each case is read with whole blocks and with reads cut short by the platform,
// down to one byte a read, which puts every put-back across a refill.
TEST_P(ReadFieldCases, DeliversFields) {
  const FieldCase& c = GetParam();
  for (const std::size_t limit : {512, 7, 1}) {
    SCOPED_TRACE("reads of at most " + std::to_string(limit) + " bytes");
    const Reading r = read_fields(c.bytes, limit, c.test_end);
    EXPECT_EQ(r.fields, c.fields);
    EXPECT_EQ(r.ending, c.past_end ? error_report("Input past end of file", kTestSite) : "");
    if (!c.past_end) {
      EXPECT_EQ(r.room_in_use, kRecordRoom) << "raw text or field left behind";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadFieldCases, ::testing::ValuesIn(kFieldCases), CaseName());

// Lines of 10 bytes "line0000\r\n" and so on, `count` of them.
std::string numbered_lines(int count) {
  std::string text;
  char line[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "line%04d\r\n", i);
    text += line;
  }
  return text;
}

struct BlockCase {
  const char* name;
  std::string bytes;
  std::size_t block_limit;
  int reads;  // system reads from open to at_end true
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

const BlockCase kBlockCases[] = {
    // 1300 bytes: three blocks, then the read that returns nothing.
    {"whole blocks", numbered_lines(130), 512, 4},
    // 1024 bytes: exactly two blocks, then the empty read.
    {"exact blocks", numbered_lines(102) + "abcd", 512, 3},
    // The end-of-data byte ends the data without the empty read.
    {"end-of-data byte in the last block", numbered_lines(102) + "abc\x1A", 512, 2},
    {"short reads", numbered_lines(130), 100, 14},
    {"one byte a read", numbered_lines(130), 1, 1301},
};

class BlockReads : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockReads, ReadsOneBlockPer512Bytes) {
  const BlockCase& c = GetParam();
  const Reading r = read_fields(c.bytes, c.block_limit);
  EXPECT_EQ(r.ending, "");
  EXPECT_EQ(r.block_reads, c.reads);
  ASSERT_GE(r.fields.size(), 102u);
  for (std::size_t i = 0; i < 102; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "line%04zu", i);
    EXPECT_EQ(r.fields[i], line);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BlockReads, ::testing::ValuesIn(kBlockCases), CaseName());

// at_end consumes nothing: asked many times, it leaves the next field whole,
// and once the end has been met it stays met, even when the file grows.
TEST(AtEnd, ConsumesNothingAndStaysAtEnd) {
  FakePlatform p;
  p.files["F"] = {"ab\r\n"};
  StartedRun r(p);
  const auto ending = ending_of(r, [&] {
    open_input(r.run, kTestSite, "F", 1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(at_end(r.run, kTestSite, 1));
    EXPECT_EQ(text_of(r.run, read_field(r.run, kTestSite, 1)), "ab");
    EXPECT_TRUE(at_end(r.run, kTestSite, 1));
    p.files["F"].bytes += "more\r\n";
    EXPECT_TRUE(at_end(r.run, kTestSite, 1));
    const int reads = p.count(Call::read_block);
    EXPECT_TRUE(at_end(r.run, kTestSite, 1));
    EXPECT_EQ(p.count(Call::read_block), reads) << "a channel at its end reads no more";
    read_field(r.run, kTestSite, 1);
  });
  EXPECT_EQ(ending, error_report("Input past end of file", kTestSite));
}

// The channel's view shows the buffer split at the read position, and the
// end of data once it has been met, as the fields are read.
TEST(ChannelView, ShowsTakenAndHeldBytesAndTheEnd) {
  FakePlatform p;
  p.files["F"] = {
      "AB,CD\r\n\x1A"
      "EF"};
  StartedRun r(p);
  const auto as_text = [](std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
  };
  const auto ending = ending_of(r, [&] {
    open_input(r.run, kTestSite, "F", 1);
    const ChannelView view = view_channel(r.run, 1);
    EXPECT_EQ(as_text(view.taken()), "");
    EXPECT_EQ(as_text(view.held()), "");
    EXPECT_EQ(text_of(r.run, read_field(r.run, kTestSite, 1)), "AB");
    EXPECT_EQ(as_text(view.taken()), "AB,");
    EXPECT_EQ(as_text(view.held()),
              "CD\r\n\x1A"
              "EF");
    EXPECT_FALSE(view.end_reached());
    EXPECT_EQ(text_of(r.run, read_field(r.run, kTestSite, 1)), "CD");
    EXPECT_EQ(as_text(view.held()),
              "\x1A"
              "EF");
    EXPECT_FALSE(view.end_reached());
    EXPECT_TRUE(at_end(r.run, kTestSite, 1));
    EXPECT_TRUE(view.end_reached());
    EXPECT_EQ(as_text(view.taken()), "AB,CD\r\n");
  });
  EXPECT_EQ(ending, std::nullopt);
}

}  // namespace
}  // namespace loridex::testing
