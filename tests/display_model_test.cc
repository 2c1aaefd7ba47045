// The display model alone: cursor, view, first use and every control byte,
// checked through the changes it hands on, with no terminal involved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/display_model.h"

namespace loridex {
namespace {

// Writes down each change the model makes, one short line each.
class Recorder final : public DisplayOutput {
 public:
  std::vector<std::string> log;
  void empty_display() override { log.push_back("empty display"); }
  void scroll_view() override { log.push_back("scroll"); }
  void empty_view() override { log.push_back("empty view"); }
  void put_glyphs(int row, int column, std::string_view bytes) override {
    log.push_back("put " + std::to_string(row) + "," + std::to_string(column) + " " +
                  std::string(bytes));
  }
  void hide_cursor() override { log.push_back("hide"); }
  void bell() override { log.push_back("bell"); }
};

using Log = std::vector<std::string>;

// A display of 80 by 25 already in use, with the cursor at (row, column).
Display used_display(int row, int column, int width = 80) {
  Display d;
  d.set_up(width, 25, true, row, column);
  Recorder first;
  d.write(" ", first);  // first use, then back to where the case starts
  d.cursor_row = row;
  d.cursor_column = column;
  return d;
}

TEST(DisplayModel, SetUpTakesTheCursorOrStartsAtTheTopAfterAModeChange) {
  Display d;
  d.set_up(80, 25, true, 7, 12);
  EXPECT_EQ(d.cursor_row, 7);
  EXPECT_EQ(d.cursor_column, 12);
  EXPECT_FALSE(d.mode_change_needed);
  EXPECT_FALSE(d.started_on_last_row);
  EXPECT_EQ(d.view_bottom(), 24);

  d.set_up(80, 25, true, 25, 3);  // on the last row, outside the view
  EXPECT_EQ(d.cursor_row, 24);
  EXPECT_EQ(d.cursor_column, 3);
  EXPECT_TRUE(d.started_on_last_row);

  d.set_up(80, 25, true, 4, 120);  // a terminal wider than the display: the line is full
  EXPECT_EQ(d.cursor_column, 81);

  d.set_up(40, 30, false, 9, 9);
  EXPECT_TRUE(d.mode_change_needed);
  EXPECT_EQ(d.cursor_row, 1);
  EXPECT_EQ(d.cursor_column, 1);
  EXPECT_FALSE(d.started_on_last_row);
}

TEST(DisplayModel, FirstUseComesWithTheFirstByteAndOnlyOnce) {
  struct Case {
    bool cursor_known;
    int start_row;
    Log expected;
  };
  const Case cases[] = {
      {true, 5, {"hide", "put 5,1 ab", "put 5,3 cd"}},
      {true, 25, {"hide", "scroll", "put 24,1 ab", "put 24,3 cd"}},
      {false, 25, {"hide", "empty display", "put 1,1 ab", "put 1,3 cd"}},
  };
  for (const Case& c : cases) {
    Display d;
    d.set_up(80, 25, c.cursor_known, c.start_row, 1);
    Recorder out;
    d.write("", out);  // an empty string does not reach the display
    EXPECT_TRUE(out.log.empty());
    EXPECT_FALSE(d.screen_used);
    d.write("ab", out);
    d.write("cd", out);
    EXPECT_TRUE(d.screen_used);
    EXPECT_EQ(out.log, c.expected) << "start row " << c.start_row;
  }
}

TEST(DisplayModel, AStringThatFitsWithoutControlBytesIsOneBlock) {
  struct Case {
    int column;
    std::string bytes;
    Log expected;
    int column_after;
  };
  const Case cases[] = {
      {71, "0123456789", {"put 3,71 0123456789"}, 81},
      // One byte too long: byte by byte, the last one on the next row.
      {72,
       "0123456789",
       {"put 3,72 0", "put 3,73 1", "put 3,74 2", "put 3,75 3", "put 3,76 4", "put 3,77 5",
        "put 3,78 6", "put 3,79 7", "put 3,80 8", "put 4,1 9"},
       2},
      // A control byte anywhere: byte by byte.
      {1,
       "a\x01"
       "b",
       {"put 3,1 a", "put 3,2 \x01", "put 3,3 b"},
       4},
  };
  for (const Case& c : cases) {
    Display d = used_display(3, c.column);
    Recorder out;
    d.write(c.bytes, out);
    EXPECT_EQ(out.log, c.expected) << "column " << c.column;
    EXPECT_EQ(d.cursor_column, c.column_after);
  }
}

TEST(DisplayModel, LineFullWaitsForTheNextByteAndTheViewScrollsAtItsBottom) {
  Display d = used_display(24, 1);
  Recorder out;
  d.write(std::string(80, 'x'), out);
  EXPECT_EQ(d.cursor_row, 24);
  EXPECT_EQ(d.cursor_column, 81);  // line full, no new line yet
  EXPECT_EQ(out.log.size(), 1u);

  d.write("\r", out);  // a line end at line full is the one new line
  EXPECT_EQ(d.cursor_row, 24);
  EXPECT_EQ(d.cursor_column, 1);
  EXPECT_EQ(out.log.back(), "scroll");

  out.log.clear();
  Display above = used_display(10, 81);
  above.write("y", out);  // a printable byte at line full goes on the next row
  EXPECT_EQ(out.log, Log{"put 11,1 y"});
  EXPECT_EQ(above.cursor_row, 11);
  EXPECT_EQ(above.cursor_column, 2);
}

TEST(DisplayModel, ControlBytes) {
  struct Case {
    const char* what;
    char byte;
    int row, column;  // before
    int row_after, column_after;
    Log expected;
  };
  const Case cases[] = {
      {"bell", '\x07', 5, 10, 5, 10, {"bell"}},
      {"backspace is a character", '\x08', 5, 10, 5, 11, {"put 5,10 \x08"}},
      {"NUL is a character", '\0', 5, 10, 5, 11, {std::string("put 5,10 ") + '\0'}},
      {"tab at C = 3",
       '\t',
       5,
       4,
       5,
       9,
       {"put 5,4  ", "put 5,5  ", "put 5,6  ", "put 5,7  ", "put 5,8  "}},
      {"tab on a stop writes eight",
       '\t',
       5,
       9,
       5,
       17,
       {"put 5,9  ", "put 5,10  ", "put 5,11  ", "put 5,12  ", "put 5,13  ", "put 5,14  ",
        "put 5,15  ", "put 5,16  "}},
      {"tab in the last column", '\t', 5, 80, 5, 81, {"put 5,80  "}},
      {"tab at line full",
       '\t',
       5,
       81,
       6,
       9,
       {"put 6,1  ", "put 6,2  ", "put 6,3  ", "put 6,4  ", "put 6,5  ", "put 6,6  ", "put 6,7  ",
        "put 6,8  "}},
      {"LF", '\n', 5, 10, 6, 1, {}},
      {"CR", '\r', 5, 10, 6, 1, {}},
      {"CR on the view's bottom row", '\r', 24, 10, 24, 1, {"scroll"}},
      {"VT", '\x0B', 10, 10, 1, 1, {}},
      {"FF", '\x0C', 10, 10, 1, 1, {"empty view"}},
      {"right", '\x1C', 5, 10, 5, 11, {}},
      {"right from the last column", '\x1C', 5, 80, 6, 1, {}},
      {"right from line full", '\x1C', 5, 81, 6, 1, {}},
      {"right on the bottom row stays", '\x1C', 24, 80, 24, 80, {}},
      {"left", '\x1D', 5, 10, 5, 9, {}},
      {"left from column 1", '\x1D', 5, 1, 4, 80, {}},
      {"left from line full", '\x1D', 5, 81, 5, 80, {}},
      {"left on the top row stays", '\x1D', 1, 1, 1, 1, {}},
      {"up", '\x1E', 5, 10, 4, 10, {}},
      {"up on the top row stays", '\x1E', 1, 10, 1, 10, {}},
      {"down", '\x1F', 5, 10, 6, 10, {}},
      {"down on the bottom row stays", '\x1F', 24, 10, 24, 10, {}},
  };
  for (const Case& c : cases) {
    Display d = used_display(c.row, c.column);
    Recorder out;
    d.write(std::string_view(&c.byte, 1), out);
    EXPECT_EQ(d.cursor_row, c.row_after) << c.what;
    EXPECT_EQ(d.cursor_column, c.column_after) << c.what;
    EXPECT_EQ(out.log, c.expected) << c.what;
  }
}

TEST(DisplayModel, FortyColumnsBreakAtForty) {
  Display d = used_display(2, 1, 40);
  Recorder out;
  d.write(std::string(41, 'z'), out);
  EXPECT_EQ(out.log.front(), "put 2,1 z");
  EXPECT_EQ(out.log.back(), "put 3,1 z");
  EXPECT_EQ(out.log.size(), 41u);
  EXPECT_EQ(d.cursor_column, 2);

  d.write("\x1D\x1D\x1D", out);  // left across the row's start: to column 40 above
  EXPECT_EQ(d.cursor_row, 2);
  EXPECT_EQ(d.cursor_column, 39);
}

TEST(DisplayModel, ATwoRowDisplayHasAOneRowView) {
  Display d;
  d.set_up(80, 2, true, 2, 1);
  Recorder out;
  d.write("a\rb\x1F", out);
  EXPECT_EQ(out.log, (Log{"hide", "scroll", "put 1,1 a", "scroll", "put 1,1 b"}));
  EXPECT_EQ(d.cursor_row, 1);
}

}  // namespace
}  // namespace loridex
