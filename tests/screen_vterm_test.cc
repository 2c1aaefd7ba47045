// Screen mode seen on an emulated terminal: the bytes the run writes through
// the fake platform go into a terminal emulator of the same size, and the
// screen, its colours and its cursor are read back as a person would see them.
#include <gtest/gtest.h>

#if LORIDEX_HAVE_VTERM

#include <vterm.h>

#include <optional>
#include <string>
#include <utility>

#include "runtime/console.h"
#include "runtime/run.h"
#include "runtime/termination.h"
#include "tests/fake_platform.h"

namespace loridex::testing {
namespace {

constexpr Place kHere{0x0042};

std::string utf8(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// An emulated terminal; rows and columns count from 1.
class Terminal {
 public:
  Terminal(int rows, int columns) : vt_(vterm_new(rows, columns)), columns_(columns) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
      if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<Terminal*>(self)->cursor_visible = value->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  // The text of a row as UTF-8, without its trailing blanks.
  std::string row(int r) const {
    std::string text;
    for (int col = 1; col <= columns_; ++col) {
      const VTermScreenCell c = cell(r, col);
      if (c.width == 0) continue;  // the right half of a wide character
      text += c.chars[0] == 0 ? std::string(" ") : utf8(c.chars[0]);
    }
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  std::pair<int, int> cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }
  // Light grey on black, as the program's text colour.
  bool in_text_colour(int row, int column) const {
    const VTermScreenCell c = cell(row, column);
    return VTERM_COLOR_IS_INDEXED(&c.fg) && c.fg.indexed.idx == 7 &&
           !VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_INDEXED(&c.bg) &&
           c.bg.indexed.idx == 0 && !VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
  }
  bool in_default_colours(int row, int column) const {
    const VTermScreenCell c = cell(row, column);
    return VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
  }

  bool cursor_visible = true;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int columns_;
};

using Cursor = std::pair<int, int>;

// A started run whose standard output is a terminal of the given size, with
// whatever the terminal showed before it started.
class ScreenRun {
 public:
  // `read` is the size the platform reports, when it is not the emulator's.
  ScreenRun(int columns, int rows, CursorPosition cursor, std::string_view shown_before = "",
            std::optional<TerminalSize> read = std::nullopt)
      : run_(platform_), terminal(rows, columns) {
    platform_.stdout_is_terminal = true;
    platform_.stdin_is_terminal = true;
    platform_.size = read.value_or(TerminalSize{columns, rows});
    platform_.cursor = cursor;
    terminal.feed(shown_before);
    start_run(run_);
    show();
  }

  void text(std::string_view s) {
    print_text(run_, kHere, s);
    show();
  }
  void line(std::string_view s) {
    print_line(run_, kHere, s);
    show();
  }
  // Ends the run as end_run or fatal_error does; gives false if it did not end.
  template <typename End>
  bool end(End&& end_the_run) {
    try {
      end_the_run(run_);
    } catch (const ProcessEnded&) {
      show();
      return true;
    }
    return false;
  }

  FakePlatform& platform() { return platform_; }
  const std::string& written() const { return platform_.output; }

 private:
  void show() {
    terminal.feed(std::string_view(platform_.output).substr(shown_));
    shown_ = platform_.output.size();
  }

  FakePlatform platform_;
  loridex::Run run_;
  std::size_t shown_ = 0;

 public:
  Terminal terminal;
};

std::string digits(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

TEST(ScreenOnTerminal, NothingIsShownUntilTheFirstOutputAndEachPrintIsOneWrite) {
  ScreenRun s(80, 25, {true, 4, 1}, "\x1b[4;1H");
  EXPECT_TRUE(s.written().empty());
  s.text("");  // an empty string does not reach the display
  EXPECT_TRUE(s.written().empty());
  EXPECT_EQ(s.platform().count(Call::set_display_restore), 0);

  s.text("Comando: ");
  s.line("DIR");
  s.line("");
  EXPECT_EQ(s.platform().count(Call::write_output), 3);
  EXPECT_EQ(s.platform().count(Call::set_display_restore), 1);
  EXPECT_EQ(s.terminal.row(4), "Comando: DIR");
  EXPECT_EQ(s.terminal.row(5), "");
  EXPECT_EQ(s.terminal.cursor(), (Cursor{6, 1}));
  EXPECT_FALSE(s.terminal.cursor_visible);
}

TEST(ScreenOnTerminal, LinesBreakAtTheWidthAndNeverLeaveAnEmptyRow) {
  {  // The cursor in the middle of a row: the first empty line only ends that row.
    ScreenRun s(80, 25, {true, 3, 10}, "\x1b[3;1H$ loridex");
    s.line("");
    s.line("first");
    EXPECT_EQ(s.terminal.row(3), "$ loridex");
    EXPECT_EQ(s.terminal.row(4), "first");
    EXPECT_EQ(s.terminal.cursor(), (Cursor{5, 1}));
  }
  {  // A row of exactly the width, then the next line right below it.
    ScreenRun s(80, 25, {true, 1, 1});
    s.line(std::string(80, 'a'));
    s.line("b");
    EXPECT_EQ(s.terminal.row(1), std::string(80, 'a'));
    EXPECT_EQ(s.terminal.row(2), "b");
    EXPECT_EQ(s.terminal.cursor(), (Cursor{3, 1}));
  }
  {  // 100 bytes: 80 on one row and 20 on the next.
    ScreenRun s(80, 25, {true, 1, 1});
    s.line(digits(100));
    EXPECT_EQ(s.terminal.row(1), digits(80));
    EXPECT_EQ(s.terminal.row(2), digits(100).substr(80));
    EXPECT_EQ(s.terminal.cursor(), (Cursor{3, 1}));
  }
  {  // A tab at C = 3: five spaces in the text colour, cursor column 9.
    ScreenRun s(80, 25, {true, 1, 1});
    s.text("abc\t");
    EXPECT_EQ(s.terminal.cursor(), (Cursor{1, 9}));
    s.line("X");
    EXPECT_EQ(s.terminal.row(1), "abc     X");
    for (int col = 4; col <= 8; ++col) EXPECT_TRUE(s.terminal.in_text_colour(1, col)) << col;
  }
  {  // LF and CR inside a string are new lines.
    ScreenRun s(80, 25, {true, 1, 1});
    s.line("a\nb\rc");
    EXPECT_EQ(s.terminal.row(1), "a");
    EXPECT_EQ(s.terminal.row(2), "b");
    EXPECT_EQ(s.terminal.row(3), "c");
  }
}

TEST(ScreenOnTerminal, StartedOnTheLastRowTheViewScrollsAndTheLastRowStays) {
  std::string before;
  for (int r = 1; r <= 25; ++r)
    before += "\x1b[" + std::to_string(r) + ";1Hline " + std::to_string(r);
  before += "\x1b[25;1H";
  ScreenRun s(80, 25, {true, 25, 1}, before);
  s.line("A");
  s.line("B");
  EXPECT_EQ(s.terminal.row(1), "line 4");
  EXPECT_EQ(s.terminal.row(21), "line 24");
  EXPECT_EQ(s.terminal.row(22), "A");
  EXPECT_EQ(s.terminal.row(23), "B");
  EXPECT_EQ(s.terminal.row(24), "");
  EXPECT_EQ(s.terminal.row(25), "line 25");
  EXPECT_EQ(s.terminal.cursor(), (Cursor{24, 1}));
  // The rows that scrolling emptied are in the text colour, the last row is not touched.
  for (int col = 1; col <= 80; ++col) {
    EXPECT_TRUE(s.terminal.in_text_colour(24, col)) << col;
    EXPECT_TRUE(s.terminal.in_default_colours(25, col)) << col;
  }
  EXPECT_TRUE(s.terminal.in_text_colour(22, 1));
}

TEST(ScreenOnTerminal, FormFeedEmptiesTheViewButNotTheLastRow) {
  ScreenRun s(80, 25, {true, 5, 1}, "\x1b[2;1Hold text\x1b[25;1Hstatus\x1b[5;1H");
  s.line(
      "abc\x0C"
      "Z");
  EXPECT_EQ(s.terminal.row(1), "Z");
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(s.terminal.row(r), "") << r;
  EXPECT_EQ(s.terminal.row(25), "status");
  EXPECT_TRUE(s.terminal.in_text_colour(24, 80));
  EXPECT_EQ(s.terminal.cursor(), (Cursor{2, 1}));
}

TEST(ScreenOnTerminal, AModeChangeEmptiesTheWholeDisplayInTheTextColour) {
  std::string junk;
  for (int r = 1; r <= 25; ++r) junk += "\x1b[" + std::to_string(r) + ";1H" + std::string(80, '#');
  struct Case {
    const char* what;
    TerminalSize read;
    CursorPosition cursor;
  };
  const Case cases[] = {
      {"the cursor is not answered", {80, 25}, {false, 0, 0}},
      {"the size cannot be read", {0, 0}, {true, 7, 7}},
  };
  for (const Case& c : cases) {
    ScreenRun s(80, 25, c.cursor, junk, c.read);
    s.line("hi");
    EXPECT_EQ(s.terminal.row(1), "hi") << c.what;
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(s.terminal.row(r), "") << c.what << " row " << r;
    for (int r = 1; r <= 25; ++r) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_TRUE(s.terminal.in_text_colour(r, col)) << c.what << " at " << r << "," << col;
      }
    }
    EXPECT_EQ(s.terminal.cursor(), (Cursor{2, 1})) << c.what;
  }
}

TEST(ScreenOnTerminal, FortyColumnsOnANarrowTerminal) {
  {
    ScreenRun s(60, 25, {true, 1, 1});
    s.line(std::string(50, 'w'));
    s.text("Comando: ");
    s.line(std::string(32, 'y'));
    EXPECT_EQ(s.terminal.row(1), std::string(40, 'w'));
    EXPECT_EQ(s.terminal.row(2), std::string(10, 'w'));
    EXPECT_EQ(s.terminal.row(3), "Comando:");
    EXPECT_EQ(s.terminal.row(4), std::string(32, 'y'));
    EXPECT_EQ(s.terminal.cursor(), (Cursor{5, 1}));
  }
  {  // Narrower than the 40 columns: what lies past the terminal's edge is not shown,
     // and the terminal's own wrap does not break the row.
    ScreenRun s(30, 25, {true, 1, 1});
    s.line(std::string(35, 'n'));
    s.line("next");
    EXPECT_EQ(s.terminal.row(1), std::string(30, 'n'));
    EXPECT_EQ(s.terminal.row(2), "next");
  }
}

TEST(ScreenOnTerminal, WiderTerminalKeepsTheDisplayAtEightyColumns) {
  ScreenRun s(100, 25, {true, 1, 95}, "\x1b[1;1H" + std::string(94, '.'));
  s.line("x");  // a cursor past the display's width counts as line full
  s.line(digits(100));
  EXPECT_EQ(s.terminal.row(1), std::string(94, '.'));
  EXPECT_EQ(s.terminal.row(2), "x");
  EXPECT_EQ(s.terminal.row(3), digits(80));
  EXPECT_EQ(s.terminal.row(4), digits(100).substr(80));
}

// On a terminal wider than the display the view's rows are the terminal's
// rows: a scroll moves all their columns, and a form feed or a mode change
// empties all of them in the text colour; the display's last row keeps its
// text except at the mode change.
TEST(ScreenOnTerminal, RowsSpanAllColumnsOfAWiderTerminal) {
  for (const int columns : {100, 60}) {  // displays of 80 and of 40 columns
    SCOPED_TRACE(std::to_string(columns) + " columns");
    // Every row full to the terminal's edge: its number, then a letter of its own.
    const auto old_row = [columns](int r) {
      const std::string number = std::to_string(r);
      return number + std::string(columns - number.size(), static_cast<char>('a' + r));
    };
    std::string before;
    for (int r = 1; r <= 25; ++r) before += "\x1b[" + std::to_string(r) + ";1H" + old_row(r);
    const auto emptied = [columns](const ScreenRun& s, int row) {
      if (s.terminal.row(row) != "") return false;
      for (int col = 1; col <= columns; ++col) {
        if (!s.terminal.in_text_colour(row, col)) return false;
      }
      return true;
    };
    {
      ScreenRun s(columns, 25, {true, 5, 1}, before + "\x1b[5;1H");
      s.text("\x0CZ");
      EXPECT_EQ(s.terminal.row(1), "Z");
      for (int col = 2; col <= columns; ++col)
        EXPECT_TRUE(s.terminal.in_text_colour(1, col)) << col;
      for (int r = 2; r <= 24; ++r) EXPECT_TRUE(emptied(s, r)) << "form feed, row " << r;
      EXPECT_EQ(s.terminal.row(25), old_row(25));
    }
    {  // Started on the last row: the first use scrolls the view, the line end again.
      ScreenRun s(columns, 25, {true, 25, 1}, before + "\x1b[25;1H");
      s.line("A");
      EXPECT_EQ(s.terminal.row(1), old_row(3));
      EXPECT_EQ(s.terminal.row(22), old_row(24));
      EXPECT_EQ(s.terminal.row(23), "A");
      for (int col = 2; col <= columns; ++col)
        EXPECT_TRUE(s.terminal.in_text_colour(23, col)) << col;
      EXPECT_TRUE(emptied(s, 24)) << "scroll";
      EXPECT_EQ(s.terminal.row(25), old_row(25));
    }
    {
      ScreenRun s(columns, 25, {false, 0, 0}, before);
      s.line("hi");
      EXPECT_EQ(s.terminal.row(1), "hi");
      for (int r = 2; r <= 25; ++r) EXPECT_TRUE(emptied(s, r)) << "mode change, row " << r;
    }
  }
}

TEST(ScreenOnTerminal, GlyphsOfCodePage850AndOfControlBytes) {
  ScreenRun s(80, 25, {true, 1, 1});
  s.line(std::string("\x87\xC6\xCD\x01\x00\x08\x1A\x7F\xF0Z\x07!", 12));
  EXPECT_EQ(s.terminal.row(1), "çã═☺ ◘→⌂\u00ADZ!");
  EXPECT_EQ(s.terminal.cell(1, 10).chars[0], U'Z');      // in its own column after the soft hyphen
  EXPECT_NE(s.written().find('\a'), std::string::npos);  // the bell reaches the terminal
  for (int col = 1; col <= 11; ++col) EXPECT_TRUE(s.terminal.in_text_colour(1, col)) << col;
}

TEST(ScreenOnTerminal, RestoreShowsTheCursorWhereItIsWithDefaultColoursAndTheFullRegion) {
  ScreenRun s(80, 25, {true, 2, 1}, "\x1b[1;1Hrow one\x1b[2;1H");
  s.line("out");
  ASSERT_TRUE(s.end([](loridex::Run& run) { end_run(run, kHere); }));
  EXPECT_TRUE(s.terminal.cursor_visible);
  EXPECT_EQ(s.terminal.cursor(), (Cursor{3, 1}));
  // The bytes a signal end would send are the ones the normal end sent.
  const std::string& restore = s.platform().display_restore;
  ASSERT_FALSE(restore.empty());
  EXPECT_EQ(s.written().substr(s.written().size() - restore.size()), restore);

  s.terminal.feed("Z");
  EXPECT_TRUE(s.terminal.in_default_colours(3, 1));
  // A line feed on the last row now scrolls the whole terminal.
  s.terminal.feed("\x1b[25;1H\n");
  EXPECT_EQ(s.terminal.row(1), "out");
}

TEST(ScreenOnTerminal, AnErrorReportGoesOnBelowTheOutputAndTheCursorStaysBelowIt) {
  struct Case {
    const char* what;
    std::string last_print;
    int report_row;
  };
  const Case cases[] = {
      {"after a line end", "out\r", 3},
      {"after a full row", std::string(80, 'f'), 2},
  };
  for (const Case& c : cases) {
    ScreenRun s(80, 25, {true, 1, 1});
    s.text(c.last_print);
    ASSERT_TRUE(s.end([](loridex::Run& run) { fatal_error(run, Error::file_not_found, kHere); }));
    EXPECT_EQ(s.terminal.row(c.report_row).rfind("File not found in module LORIDEX", 0), 0u)
        << c.what << ": " << s.terminal.row(c.report_row);
    EXPECT_EQ(s.terminal.row(c.report_row + 2), "Hit any key to return to system") << c.what;
    EXPECT_EQ(s.terminal.cursor(), (Cursor{c.report_row + 3, 1})) << c.what;
    EXPECT_TRUE(s.terminal.cursor_visible) << c.what;
  }
}

}  // namespace
}  // namespace loridex::testing

#endif  // LORIDEX_HAVE_VTERM
