// The findings of the fields' shapes, from fields as the pass hands them
// over: each case a field before and the field after it, or one quoted field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hlp/findings.h"
#include "hlp/shape_findings.h"
#include "tests/case_name.h"

namespace loridex::testing {
namespace {

using hlp::Field;
using hlp::Region;

// Collects findings as the finished text lines a user would read, so one comparison in a test
// covers place, severity, message and bracketed tag together. Each diagnostic is formatted during
// the call, so nothing here depends on it afterwards.
struct Told final : hlp::ScanSink {
  std::vector<std::string> findings;
  void finding(const hlp::Diagnostic& d) override {
    findings.push_back(hlp::format_diagnostic("T.HLP", d));
  }
  void topic(const hlp::TopicEntry&) override {}
};

// A field of `value` at line 1, column `column`, that ends as `end` at line
// `end_line`.
Field field(std::string_view value, std::uint64_t column, Field::End end,
            std::uint64_t end_line = 1, std::uint64_t end_column = 0) {
  // The end place matters where a comma ended the field, since the finding is reported there: "*
  // DIR" fills columns 1 to 5, its comma is at 6, the next field starts at 7, and the expected
  // text begins with T.HLP:1:6. Cases whose findings don't point at the field's end leave the
  // column at 0.
  Field f;
  f.value = value;
  f.line = 1;
  f.column = column;
  f.end = end;
  f.end_line = end_line;
  f.end_column = end_column;
  return f;
}

struct AfterCase {
  const char* name;
  Field before, after;
  Region region;
  // True only in the case whose earlier field is the header itself; it turns the comma finding
  // from a split body line into one about the topic header.
  bool headed;
  std::vector<std::string> findings;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type; without it a failure would dump the struct's raw bytes.
void PrintTo(const AfterCase& c, std::ostream* os) { *os << c.name; }

Field quoted_field(Field f) {
  f.quoted = true;
  return f;
}

// Several cases repeat an earlier pair of fields with one thing changed, such as the region, and
// expect no finding: they pin down where a warning must stay silent.
const AfterCase kAfterCases[] = {
    {"a comma in a body line",
     field("a", 1, Field::End::comma, 1, 2),
     field("b", 3, Field::End::line),
     Region::body,
     false,
     {"T.HLP:1:2: warning: comma outside double quotes splits the line: 'b' is printed on a "
      "line of its own [comma-splits-line]"}},
    {"a comma in the header",
     field("* DIR", 1, Field::End::comma, 1, 6),
     field("x", 7, Field::End::line),
     Region::body,
     true,
     {"T.HLP:1:6: warning: comma in the topic header: 'x' becomes the first line of the body of "
      "'DIR' [comma-in-header]"}},
    {"a comma ahead of a star",
     field("a", 1, Field::End::comma, 1, 2),
     field("* B", 3, Field::End::line),
     Region::outside,
     false,
     {"T.HLP:1:2: warning: comma outside double quotes: the text after it, '* B', is read as a "
      "field that begins with '*' [comma-star-field]"}},
    {"a comma ahead of a star after the end marker",
     field("a", 1, Field::End::comma, 1, 2),
     field("* B", 3, Field::End::line),
     Region::after_end,
     false,
     {}},
    {"a comma outside every topic",
     field("a", 1, Field::End::comma, 1, 2),
     field("b", 3, Field::End::line),
     Region::outside,
     false,
     {}},
    {"a comma that ends its line",
     field("a", 1, Field::End::comma, 1, 2),
     [] {
       Field f = field("b", 1, Field::End::line);
       f.line = 2;
       return f;
     }(),
     Region::body,
     false,
     {}},
    {"text after a closing quote",
     quoted_field(field("a", 1, Field::End::other)),
     field("b", 4, Field::End::line),
     Region::body,
     false,
     {"T.HLP:1:4: warning: text after the closing double quote is read as a field of its own: "
      "'b' [text-after-quote]"}},
    {"text after a closing quote after the end marker",
     quoted_field(field("a", 1, Field::End::other)),
     field("b", 4, Field::End::line),
     Region::after_end,
     false,
     {}},
    {"a plain field that ends at another byte",
     field("a", 1, Field::End::other),
     field("b", 4, Field::End::line),
     Region::body,
     false,
     {}},
};

class AfterPrevious : public ::testing::TestWithParam<AfterCase> {};

TEST_P(AfterPrevious, NamesWhatTheFieldBeforeMakesOfIt) {
  const AfterCase& c = GetParam();
  Told told;
  hlp::Findings findings(told);
  hlp::ShapeFindings shapes(findings);
  // The expected list is compared whole, so a finding told by this first call would fail the case.
  shapes.after_previous(c.before, c.region, false, "");  // no field before the first
  shapes.remember(c.before);
  // Every case passes the same topic name, but only the header case shows it in its message.
  shapes.after_previous(c.after, c.region, c.headed, "DIR");
  // Flushed before the comparison, so that findings still held back are counted too.
  findings.flush_all();
  EXPECT_EQ(told.findings, c.findings);
}

INSTANTIATE_TEST_SUITE_P(Table, AfterPrevious, ::testing::ValuesIn(kAfterCases), CaseName());

struct QuoteCase {
  const char* name;
  Field f;
  Region region;
  std::vector<std::string> findings;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

// `last` is the byte at which reading of the field stopped: the closing quote, a line end, or a
// byte of the text when the data ran out.
Field with(Field f, bool quoted, bool tab_quote, std::uint8_t last) {
  f.quoted = quoted;
  f.tab_quote = tab_quote;
  f.last = last;
  return f;
}

const QuoteCase kQuoteCases[] = {
    {"closed on its line",
     with(field("a, b", 1, Field::End::line), true, false, '\n'),
     Region::body,
     {}},
    {"never closed",
     with(field("a\r\nb", 1, Field::End::data, 2), true, false, 'b'),
     Region::body,
     {"T.HLP:1:1: error: this double quote is never closed: the rest of the file is one field "
      "[quote-never-closed]"}},
    {"closed at the very end of the data",
     with(field("a\r\nb", 1, Field::End::data, 2), true, false, '"'),
     Region::body,
     {"T.HLP:1:1: error: this double quote is closed only on line 2: the lines between are one "
      "field [quote-spans-lines]"}},
    {"closed on a later line",
     with(field("a\r\nb", 1, Field::End::line, 3), true, false, '\n'),
     Region::outside,
     {"T.HLP:1:1: error: this double quote is closed only on line 3: the lines between are one "
      "field [quote-spans-lines]"}},
    {"after a TAB",
     with(field("a", 2, Field::End::other), false, true, '"'),
     Region::body,
     {"T.HLP:1:2: warning: a TAB ahead of the double quote: the reader delivers only the text "
      "between the first two double quotes, 'a' [tab-before-quote]"}},
    {"never closed after the end marker",
     with(field("a", 1, Field::End::data), true, false, 'a'),
     Region::after_end,
     {}},
    {"no quote", with(field("a\r\nb", 1, Field::End::data), false, false, 'b'), Region::body, {}},
};

class Quotes : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(Quotes, NameFieldsThatBeginWithADoubleQuote) {
  const QuoteCase& c = GetParam();
  Told told;
  hlp::Findings findings(told);
  // A temporary is enough, because this check needs no remembered field and its results go to
  // `findings`, which outlives it.
  hlp::ShapeFindings(findings).quotes(c.f, c.region);
  findings.flush_all();
  EXPECT_EQ(told.findings, c.findings);
}

INSTANTIATE_TEST_SUITE_P(Table, Quotes, ::testing::ValuesIn(kQuoteCases), CaseName());

}  // namespace
}  // namespace loridex::testing
