// Fuzz target: the display model of screen mode over arbitrary strings and
// display sizes, with the terminal sequences it turns into. Each string is one
// print operation. The model's cursor after each one, and its cells at the
// end, are checked against the screen rules worked out byte by byte
// (display_reference.h); the bytes sent to the terminal against a plain
// terminal that follows them (terminal_tracker.h).
//
// Input: [0] terminal columns - 1   [1] rows - 2 (modulo 254)
//        [2] flags: 1 the cursor did not answer   [3] cursor row - 1   [4] cursor column - 1
//        then the strings, each a length byte and that many bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/display_reference.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/terminal_tracker.h"
#include "runtime/cp850_glyphs.h"
#include "runtime/display_model.h"
#include "runtime/screen_terminal.h"
#include "tests/fake_platform.h"

namespace loridex::fuzzing {
namespace {

// Records what the model does to the display on a grid of cells, checking each
// change as it comes, and passes every change on to the terminal. The grid's
// rows are as wide as the terminal's where it is wider than the display: rows
// are moved and emptied whole.
class Recorder final : public DisplayOutput {
 public:
  Recorder(int width, int rows, int columns, ScreenTerminal& terminal, const std::string& sent)
      : width_(width),
        span_(std::max(width, columns)),
        rows_(rows),
        terminal_(terminal),
        sent_(sent),
        cells_(static_cast<std::size_t>(span_ * rows), kStartText) {}

  char cell(int row, int column) const { return cells_[index(row, column)]; }
  int bells() const { return bells_; }

  void empty_display() override {
    FUZZ_EXPECT(hidden_ && changes_ == 0, "the display emptied after the first use", sent_);
    std::fill(cells_.begin(), cells_.end(), ' ');
    terminal_.empty_display();
  }
  void scroll_view() override {
    FUZZ_EXPECT(hidden_, "the view scrolled before the first use", sent_);
    ++changes_;
    std::copy(cells_.begin() + span_, cells_.begin() + span_ * (rows_ - 1), cells_.begin());
    std::fill_n(cells_.begin() + span_ * (rows_ - 2), span_, ' ');
    terminal_.scroll_view();
  }
  void empty_view() override {
    FUZZ_EXPECT(hidden_, "the view emptied before the first use", sent_);
    ++changes_;
    std::fill_n(cells_.begin(), span_ * (rows_ - 1), ' ');
    terminal_.empty_view();
  }
  void put_glyphs(int row, int column, std::string_view bytes) override {
    FUZZ_EXPECT(hidden_, "a glyph before the first use", sent_);
    FUZZ_EXPECT(row >= 1 && row < rows_, "a glyph outside the view's rows", sent_);
    FUZZ_EXPECT(column >= 1 && column + static_cast<int>(bytes.size()) - 1 <= width_,
                "a glyph past the display's width", sent_);
    FUZZ_EXPECT(std::all_of(bytes.begin(), bytes.end(),
                            [](char b) { return is_printable(static_cast<unsigned char>(b)); }),
                "a control byte shown as a glyph", sent_);
    ++changes_;
    for (const char b : bytes) cells_[index(row, column++)] = b;
    terminal_.put_glyphs(row, column - static_cast<int>(bytes.size()), bytes);
  }
  void hide_cursor() override {
    FUZZ_EXPECT(!hidden_, "the cursor hidden twice", sent_);
    hidden_ = true;
    terminal_.hide_cursor();
  }
  void bell() override {
    ++bells_;
    terminal_.bell();
  }

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * span_ + column - 1);
  }

  int width_, span_, rows_;
  ScreenTerminal& terminal_;
  const std::string& sent_;
  std::vector<char> cells_;
  bool hidden_ = false;
  int changes_ = 0;
  int bells_ = 0;
};

void check(std::string_view input) {
  if (input.size() < 5) return;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(input[i]); };
  const int columns = 1 + byte(0);
  const int rows = 2 + byte(1) % 254;
  const bool cursor_known = (byte(2) & 1) == 0;
  const int start_row = 1 + byte(3) % rows;
  const int start_column = 1 + byte(4) % columns;
  const int width = columns < 80 ? 40 : 80;
  const int shown = std::min(width, columns);

  testing::FakePlatform system;
  const std::string& sent = system.output;
  Display display;
  display.set_up(width, rows, cursor_known, start_row, start_column);
  ScreenTerminal terminal;
  terminal.set_up(width, rows, columns);
  Recorder recorder(width, rows, columns, terminal, sent);
  ReferenceDisplay want(width, rows, cursor_known, start_row, start_column);
  TerminalTracker shown_on(columns, rows, std::string(1, kStartText));

  for (std::size_t at = 5; at < input.size();) {
    const std::size_t length = std::min<std::size_t>(byte(at), input.size() - at - 1);
    const std::string_view text = input.substr(at + 1, length);
    at += 1 + length;

    display.write(text, recorder);
    want.write(text);
    FUZZ_EXPECT(
        display.cursor_row == want.cursor_row() && display.cursor_column == want.cursor_column(),
        "the cursor differs from the screen rules", sent);
    FUZZ_EXPECT(recorder.bells() == want.bells(), "the bells differ from the screen rules", sent);

    // The print operation's block, as the terminal shows it.
    const std::size_t before = sent.size();
    terminal.send(system, display.cursor_row, display.cursor_column);
    if (const char* broken = shown_on.feed(std::string_view(sent).substr(before))) {
      FUZZ_EXPECT(false, broken, sent);
    }
    FUZZ_EXPECT(shown_on.bells() == want.bells(), "the terminal rang other bells", sent);
    // The error report goes on where the display output left off.
    FUZZ_EXPECT(shown_on.row() == display.cursor_row &&
                    shown_on.column() == std::min(display.cursor_column, columns),
                "the terminal's cursor is not at the display's cursor after a print", sent);
  }

  // What the display and the terminal show at the end, cell by cell; past the
  // display's width the terminal shows what the whole rows' moves and emptying left.
  const auto glyph = [](char b) {
    return TerminalTracker::pack(cp850_glyph(static_cast<std::uint8_t>(b)));
  };
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= width; ++c) {
      FUZZ_EXPECT(recorder.cell(r, c) == want.cell(r, c),
                  "the display differs from the screen rules", sent);
      FUZZ_EXPECT(c > shown || shown_on.cell(r, c) == glyph(want.cell(r, c)),
                  "the terminal shows other text than the display", sent);
    }
    for (int c = width + 1; c <= columns; ++c) {
      FUZZ_EXPECT(shown_on.cell(r, c) == glyph(recorder.cell(r, c)),
                  "the terminal past the display's width differs from its rows", sent);
    }
  }
}

}  // namespace
}  // namespace loridex::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  loridex::fuzzing::check({reinterpret_cast<const char*>(data), size});
  return 0;
}
