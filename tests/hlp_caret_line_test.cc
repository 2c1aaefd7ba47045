// The caret line under a finding: the line's characters shown, the invisible
// ones by name, and the caret under the column whatever came before it.
#include <gtest/gtest.h>

#include <string>

#include "hlp/caret_line.h"
#include "tests/case_name.h"

namespace loridex::testing {
namespace {

// The column counts characters from 1, not bytes: in the UTF-8 row, column 5 is the no-break
// space, although the fifth byte is the space ahead of it.
struct CaretCase {
  const char* name;
  std::string line;
  std::uint64_t column;
  hlp::LineText text;
  std::string shown;
};

void PrintTo(const CaretCase& c, std::ostream* os) { *os << c.name; }

// The caret line repeats the indent of 4 and the width of what is shown. For TAB, a, form feed and
// column 4 that is 4 + 5 + 1 + 4 = 14 spaces. In the long row the 70 x shrink to "..." and the
// last 50, so the caret stands after 4 + 3 + 50 = 57. The form feed literal is split because the b
// after it would be read as another hex digit.
const CaretCase kCases[] = {
    {"plain", "* DIR\r\n", 3, hlp::LineText::cp850, "    * DIR\n      ^\n"},
    {"no-break space after a name", "* DIR\xFF\r\n", 6, hlp::LineText::cp850,
     "    * DIR<NBSP>\n         ^\n"},
    {"TAB and form feed ahead of the column",
     "\ta\x0C"
     "b",
     4, hlp::LineText::cp850, "    <TAB>a<FF>b\n              ^\n"},
    {"escape and bell", "\x1B[1m\x07", 5, hlp::LineText::cp850,
     "    <ESC>[1m<BEL>\n            ^\n"},
    {"code page 850 letters take one cell", "N\xC6o \x87", 5, hlp::LineText::cp850,
     "    N\xC3\xA3o \xC3\xA7\n        ^\n"},
    {"UTF-8 letters take one cell", "N\xC3\xA3o \xC2\xA0x", 5, hlp::LineText::utf8,
     "    N\xC3\xA3o <NBSP>x\n        ^\n"},
    {"column at the line end", "ab\r\n", 3, hlp::LineText::cp850, "    ab\n      ^\n"},
    {"long line cut ahead of the column", std::string(70, 'x') + "Y", 71, hlp::LineText::cp850,
     "    ..." + std::string(50, 'x') + "Y\n       " + std::string(50, ' ') + "^\n"},
};

class CaretLines : public ::testing::TestWithParam<CaretCase> {};

TEST_P(CaretLines, ShowTheLineAndPointAtTheColumn) {
  EXPECT_EQ(hlp::caret_lines(GetParam().line, GetParam().column, GetParam().text),
            GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, CaretLines, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace loridex::testing
