// The display on a console that takes no terminal sequences: the screen
// encoder's bytes from real runs, carried out as console calls on a console
// held in memory, which is then read back as a person would see it.
#include "platform/console_sequences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/run.h"
#include "runtime/termination.h"
#include "tests/fake_platform.h"

namespace loridex::testing {
namespace {

// Plays real runs on a fake platform, hands the bytes they output to the sequence translator, and
// checks the window that its console calls leave behind. ConsoleRun holds the whole chain: start,
// line and end each run a step and then pass on only the output added since the step before. A
// test puts down any old text first, then calls start, line and end in that order. Rows and
// columns count from 1.
constexpr Place kHere{0x0042};
constexpr std::uint16_t kTextColour = 0x07;  // light grey on black
constexpr std::uint16_t kOwnColours = 0x1F;  // the console's own: white on blue

// Takes one UTF-16 unit at a time, so surrogate pairs are not joined. U+00E7 becomes C3 A7 and
// U+2550 becomes E2 95 90.
std::string utf8(char16_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// A console window as the system keeps it, with the wrap at the end of a line
// off: a character in the last column leaves the cursor there.
class MemoryConsole final : public ConsoleCalls {
 public:
  struct Cell {
    char16_t c = u' ';
    std::uint16_t colours = kOwnColours;
  };

  MemoryConsole(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

  // Text the console showed before the run, written in its own colours.
  void show_before(int row, const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) at(row, static_cast<int>(i) + 1).c = text[i];
  }

  void write_text(std::u16string_view text) override {
    for (const char16_t c : text) {
      if (c == u'\r') {
        column_ = 1;
      } else if (c == u'\n') {
        // A line feed alone also returns to column 1; on the last row it scrolls the whole window,
        // not just the view.
        column_ = 1;
        if (row_ == rows_) {
          scroll_up(1, rows_);
        } else {
          ++row_;
        }
      } else if (c == u'\a') {
        ++bells;
      } else {
        at(row_, column_) = {c, colours_};
        // In the last column the cursor stays, so a further character would overwrite the same
        // cell; text reaches the next row only through a line feed or a cursor placement.
        if (column_ < columns_) ++column_;
      }
    }
  }
  void place_cursor(int row, int column) override {
    row_ = row;
    column_ = column;
  }
  std::pair<int, int> cursor() override { return {row_, column_}; }
  void set_colours(std::uint16_t attributes) override { colours_ = attributes; }
  void erase_window() override {
    for (Cell& cell : cells_) cell = {u' ', colours_};
  }
  // Rows are copied from the top down, so each is read before it is overwritten, and colours move
  // with the characters. The cursor stays put, and the freed row takes the current colours.
  void scroll_up(int top, int bottom) override {
    for (int r = top; r < bottom; ++r) {
      for (int c = 1; c <= columns_; ++c) at(r, c) = at(r + 1, c);
    }
    for (int c = 1; c <= columns_; ++c) at(bottom, c) = {u' ', colours_};
  }
  void show_cursor(bool visible) override { cursor_visible = visible; }

  // A row as UTF-8, without its trailing blanks.
  std::string row(int r) {
    std::string text;
    for (int c = 1; c <= columns_; ++c) text += utf8(at(r, c).c);
    // For a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  std::uint16_t colours_at(int row, int column) { return at(row, column).colours; }
  std::uint16_t colours() const { return colours_; }

  bool cursor_visible = true;
  int bells = 0;

 private:
  // Cells lie row after row: with 80 columns, row 2 column 1 is index 80. The range is not
  // checked, so callers must pass positions inside the window.
  Cell& at(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  int row_ = 1;
  int column_ = 1;
  std::uint16_t colours_ = kOwnColours;
};

// A run in screen mode whose output the console carries out as it comes.
class ConsoleRun {
 public:
  // Columns come first here but rows first in MemoryConsole. With an unknown cursor the console
  // keeps its starting position, row 1 column 1.
  ConsoleRun(int columns, int rows, CursorPosition cursor)
      : run_(platform_), console(rows, columns), sequences_(console, kOwnColours) {
    platform_.stdout_is_terminal = true;
    platform_.size = {columns, rows};
    platform_.cursor = cursor;
    if (cursor.known) console.place_cursor(cursor.row, cursor.column);
  }
  void start() {
    start_run(run_);
    show();
  }
  void line(std::string_view s) {
    print_line(run_, kHere, s);
    show();
  }
  template <typename End>
  void end(End&& end_the_run) {
    // The end of the process arrives as a ProcessEnded exception; catching it here lets the bytes
    // written while ending still reach the console.
    try {
      end_the_run(run_);
    } catch (const ProcessEnded&) {
    }
    show();
  }

 private:
  void show() {
    const std::string_view fresh = std::string_view(platform_.output).substr(shown_);
    sequences_.write({reinterpret_cast<const std::uint8_t*>(fresh.data()), fresh.size()});
    shown_ = platform_.output.size();
  }

  FakePlatform platform_;
  Run run_;
  std::size_t shown_ = 0;

 public:
  // Declared ahead of sequences_, because members are built in declaration order and sequences_ is
  // built from the console.
  MemoryConsole console;

 private:
  ConsoleSequences sequences_;
};

TEST(ConsoleSequences, TheAnswerGoesOnBelowWhatTheConsoleShowedAndColoursComeBack) {
  ConsoleRun s(80, 25, {true, 2, 1});
  s.console.show_before(1, u"C:\\>loridex");
  s.start();
  s.line("Comando: DIR");
  s.line("");
  s.line("\xCD\x87\x01 fim");
  EXPECT_FALSE(s.console.cursor_visible);
  s.end([](loridex::Run& run) { end_run(run, kHere); });
  EXPECT_EQ(s.console.row(1), "C:\\>loridex");
  EXPECT_EQ(s.console.row(2), "Comando: DIR");
  EXPECT_EQ(s.console.row(3), "");
  EXPECT_EQ(s.console.row(4), "\u2550\u00E7\u263A fim");
  EXPECT_EQ(s.console.colours_at(2, 1), kTextColour);
  EXPECT_EQ(s.console.colours_at(1, 1), kOwnColours);
  EXPECT_EQ(s.console.cursor(), (std::pair{5, 1}));
  EXPECT_TRUE(s.console.cursor_visible);
  EXPECT_EQ(s.console.colours(), kOwnColours);
}

TEST(ConsoleSequences, OnlyTheViewScrollsAndTheLastRowKeepsItsText) {
  ConsoleRun s(80, 25, {true, 25, 1});
  s.console.show_before(24, u"prompt");
  s.console.show_before(25, u"bottom line");
  s.start();
  s.line("one");
  s.line("two");
  s.end([](loridex::Run& run) { end_run(run, kHere); });
  // The view is rows 1 to 24. First use scrolls once to free row 24, and the end of each line
  // scrolls again: three scrolls take the prompt from row 24 to 21, "one" goes from 24 to 22 and
  // "two" from 24 to 23.
  EXPECT_EQ(s.console.row(22), "one");
  EXPECT_EQ(s.console.row(23), "two");
  EXPECT_EQ(s.console.row(24), "");
  EXPECT_EQ(s.console.row(25), "bottom line");
  EXPECT_EQ(s.console.row(21), "prompt");                // moved up with the view
  EXPECT_EQ(s.console.colours_at(24, 80), kTextColour);  // the emptied row
  EXPECT_EQ(s.console.cursor(), (std::pair{24, 1}));
}

TEST(ConsoleSequences, AnUnknownCursorEmptiesTheWindowFirst) {
  ConsoleRun s(80, 25, {false, 0, 0});
  s.console.show_before(1, u"old text");
  s.console.show_before(25, u"old bottom");
  s.start();
  s.line(std::string(80, 'a') + "bc");
  s.end([](loridex::Run& run) { end_run(run, kHere); });
  EXPECT_EQ(s.console.row(1), std::string(80, 'a'));
  EXPECT_EQ(s.console.row(2), "bc");
  // Row 25 is outside the view, yet emptying the window clears it too and gives it the text
  // colour.
  EXPECT_EQ(s.console.row(25), "");
  EXPECT_EQ(s.console.colours_at(25, 1), kTextColour);
}

TEST(ConsoleSequences, TheErrorReportFollowsTheDisplayAndTheBellRings) {
  ConsoleRun s(80, 25, {true, 1, 1});
  s.start();
  s.line("body\a");
  s.end([](loridex::Run& run) { fatal_error(run, Error::input_past_end_of_file, kHere); });
  EXPECT_EQ(s.console.bells, 1);
  EXPECT_EQ(s.console.row(1), "body");
  // The report opens with a line end of its own; the cursor was already at the start of row 2,
  // which therefore stays empty.
  EXPECT_EQ(s.console.row(2), "");
  EXPECT_EQ(s.console.row(3), "Input past end of file in module LORIDEX  at address 0D2A:0042");
  EXPECT_EQ(s.console.cursor(), (std::pair{4, 1}));
  EXPECT_TRUE(s.console.cursor_visible);
}

}  // namespace
}  // namespace loridex::testing
