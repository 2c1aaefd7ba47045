// The fast topic search against the step-by-step one: the free room swept
// from none to well past the margin, every block size, each byte that needs
// care at every offset of a block, fields of 253 to 256 bytes laid across
// block ends, and failing reads. Both must show the same output and report,
// the same system calls, the same room in use, the same two variables and the
// same fields left on the channel.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/search_compare.h"

namespace loridex::testing {
namespace {

// Runs the step-by-step search and the fast one with every way of marking
// blocks this CPU runs, and as a run chooses for itself (its first blocks
// unmarked, the rest marked), and compares all they show; false when they
// differ.
bool same_search(const SearchCase& c, const std::string& what) {
  const SearchOutcome steps = run_search(c, false);
  std::vector<std::optional<MarkVariant>> ways(marking_variants().begin(),
                                               marking_variants().end());
  ways.push_back(std::nullopt);
  for (const std::optional<MarkVariant> marking : ways) {
    const SearchOutcome fast = run_search(c, true, marking);
    EXPECT_TRUE(fast == steps) << what << ", marking "
                               << (marking ? variant_name(*marking) : "chosen by the run")
                               << "\n fast:  " << describe(fast) << "\n steps: " << describe(steps);
    if (!(fast == steps)) return false;
  }
  return true;
}

std::string lines(const std::vector<std::string>& ls) {
  std::string s;
  for (const std::string& l : ls) s += l + "\r\n";
  return s;
}

// A help file with every kind of field: comments, empty lines, commas, quoted
// fields, TABs, NUL bytes, lines ended by LF alone, headers that do and do not
// match, a lone star, long lines near the raw text's piece, trailing spaces.
std::string mixed_help() {
  std::string s = lines({"# help",
                         "",
                         "   indented",
                         "* ONE",
                         "body one, with a comma",
                         "\"quoted, text\" after",
                         "\ttabbed",
                         "\t\"tab then quote\"",
                         "\t*tab then star",
                         std::string("nul\0byte", 8),
                         "*",
                         "* two words",
                         std::string(200, 'x') + "   ",
                         "* " + std::string(252, 'H'),
                         std::string(253, 'y'),
                         std::string(254, 'z'),
                         std::string(255, 'w'),
                         std::string(256, 'v'),
                         "a,b,,c,",
                         "  * SPACED",
                         "*-ALVO"});
  s += std::string("nul\0inside\r\n", 12);
  s += "lf only\nline\n\r\nafter\n\n\rjoined\r\n";
  s += "  \"open quote, never closed\r\nmore\r\n";
  s += lines({"* alvo", "found body", "* THREE", "**", "* AFTER"});
  return s;
}

const char* const kRequests[] = {"ALVO",  "TWO WORDS",     "MISSING", "SPACED",
                                 "-ALVO", "TAB THEN STAR", ""};

TEST(TopicSearch, EveryBlockSize) {
  const std::string help = mixed_help();
  for (std::size_t block = 1; block <= 512; ++block) {
    for (const char* requested : {"ALVO", "MISSING"}) {
      SearchCase c = search_case(help, requested);
      c.block_limit = block;
      if (!same_search(c, "block " + std::to_string(block) + ", " + requested)) return;
    }
  }
}

TEST(TopicSearch, EveryRequest) {
  for (const char* requested : kRequests) {
    for (const std::size_t block : {7, 64, 512}) {
      SearchCase c = search_case(mixed_help(), requested, "before", "NAME");
      c.block_limit = block;
      if (!same_search(c, std::string(requested) + ", block " + std::to_string(block))) return;
    }
  }
}

// The free room from none to past the margin, on fields whose steps need the
// most room: a header of 253 and 254 bytes after an empty line (its name and
// the name's capitals taken while the field is held), and long plain lines.
TEST(TopicSearch, FreeRoomSwept) {
  const std::vector<std::string> helps = {
      lines({"", "* " + std::string(252, 'n'), "", "* " + std::string(251, 'm'), "**"}),
      lines({"short", std::string(254, 'p'), "", std::string(253, 'q'), "* X", "x",
             "* " + std::string(100, 'r'), "* ALVO", "**"}),
      // A long header's name held, then long fields one after another: the
      // first step of each needs room for it beside both held values.
      lines({"* " + std::string(252, 'n'), std::string(254, 'p'), std::string(254, 'q'),
             std::string(253, 'r'), "* ALVO", "**"}),
      // A run of marked fields that begins right after a block's first byte
      // (the LF of an empty line) and holds a header of 254 bytes and a
      // field of 254 after it: the field needs room for itself beside both.
      lines({std::string(100, 'a'), std::string(100, 'a'), std::string(100, 'a'),
             std::string(100, 'a'), std::string(101, 'b'), "", "* " + std::string(252, 'n')}) +
          std::string(254, 'q') + "," + lines({"", "* ALVO", "**"}),
      mixed_help(),
  };
  for (std::size_t h = 0; h < helps.size(); ++h) {
    for (std::size_t free = 0; free <= 1600; free += 2) {
      for (const char* before : {"", "a field before"}) {
        SearchCase c = search_case(helps[h], "ALVO", before, before);
        c.free_room = free;
        if (!same_search(c, "help " + std::to_string(h) + ", free room " + std::to_string(free) +
                                ", values before [" + before + "]")) {
          return;
        }
      }
    }
  }
}

// Each byte that a field's rules or the search react to, at every offset of
// the second block of a file of ordinary lines, with blocks of 512 bytes and
// of 100.
TEST(TopicSearch, CareBytesAtEveryOffset) {
  std::string base;
  for (int i = 0; base.size() < 1400; ++i) {
    base += "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 23), '.') +
            (i % 5 == 0 ? "  " : "") + "\r\n";
  }
  base += "* ALVO\r\nbody\r\n**\r\n";
  const char kCare[] = {'*', '"', '\t', '\0', '\x1A', '\n', '\r', ',', ' ', '#'};
  for (const char care : kCare) {
    for (std::size_t offset = 0; offset < 512; ++offset) {
      for (const bool insert : {false, true}) {
        std::string help = base;
        if (insert) {
          help.insert(512 + offset, 1, care);
        } else {
          help[512 + offset] = care;
        }
        for (const std::size_t block : {100, 512}) {
          SearchCase c = search_case(help, "ALVO");
          c.block_limit = block;
          if (!same_search(c, "byte " + std::to_string(static_cast<unsigned char>(care)) +
                                  (insert ? " inserted" : " written") + " at offset " +
                                  std::to_string(offset) + ", block " + std::to_string(block))) {
            return;
          }
        }
      }
    }
  }
}

// The same bytes inside and around a header that the rules make match the
// requested command (a NUL or an LF dropped, a TAB or spaces passed over, the
// quotes taken off), laid across the block's end: a byte treated otherwise
// than the rules treat it shows in the match.
TEST(TopicSearch, CareBytesInHeaders) {
  const std::string kHeaders[] = {"* ALVO", "\"* ALVO\"", "  * ALVO  ", "* ALVO,x"};
  const char kCare[] = {'*', '"', '\t', '\0', '\x1A', '\n', '\r', ',', ' '};
  for (const std::string& header : kHeaders) {
    for (const char care : kCare) {
      for (std::size_t at = 0; at <= header.size(); ++at) {
        std::string line = header;
        line.insert(at, 1, care);
        for (std::size_t lead = 500; lead <= 512; ++lead) {
          const std::string help =
              std::string(lead - 2, 'L') + "\r\n" + line + "\r\nbody\r\n**\r\n";
          for (const std::size_t block : {512, 509}) {
            SearchCase c = search_case(help, "ALVO");
            c.block_limit = block;
            if (!same_search(c, "header [" + line + "] after " + std::to_string(lead) +
                                    " bytes, block " + std::to_string(block))) {
              return;
            }
          }
        }
      }
    }
  }
}

// Fields whose raw text has 253 to 256 bytes, plain, headers, with trailing
// spaces, quoted, each laid so that the block ends at every byte of it and
// around it.
TEST(TopicSearch, LongFieldsAcrossBlockEnds) {
  for (std::size_t length = 253; length <= 256; ++length) {
    const std::vector<std::string> kinds = {
        std::string(length, 'a'),
        "* " + std::string(length - 2, 'B'),
        std::string(length - 3, 'c') + "   ",
        "* ALVO" + std::string(length - 6, ' '),
        "\"" + std::string(length - 2, 'd') + "\"",
        "\"* ALVO" + std::string(length - 8, ' ') + "\"  ",
        "\"" + std::string(length - 5, 'e') + "\"  x",
    };
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      for (std::size_t start = 512 - length - 4; start <= 514; ++start) {
        // A first line that puts the long field at `start`.
        const std::string help = std::string(start - 2, 'L') + "\r\n" + kinds[k] + "\r\n" +
                                 "next\r\n* ALVO\r\nbody\r\n**\r\n";
        for (const std::size_t block : {512, 509}) {
          SearchCase c = search_case(help, "ALVO");
          c.block_limit = block;
          c.free_room = length == 253 ? SearchCase::kAllFree : 2000;
          if (!same_search(c, "length " + std::to_string(length) + ", kind " + std::to_string(k) +
                                  ", at " + std::to_string(start) + ", block " +
                                  std::to_string(block))) {
            return;
          }
        }
      }
    }
  }
}

// Every read of the search failing in turn, with a class for each error it
// can give, at block sizes that put the reads at the ends of fields, inside
// them and between them.
TEST(TopicSearch, FailingReads) {
  const SysError kFailures[] = {SysError::access_denied, SysError::sharing_violation,
                                SysError::disk_failure};
  const std::string help = mixed_help();
  for (const std::size_t block : {1, 2, 7, 61, 512}) {
    const std::size_t reads = help.size() / block + 2;
    for (std::size_t nth = 1; nth <= reads; ++nth) {
      // With the smallest blocks, every read of the first fields, then a sample.
      if (block < 7 && nth > 100 && nth % 17 != 0 && nth + 3 < reads) continue;
      for (const SysError failure : kFailures) {
        SearchCase c = search_case(help, "ALVO", "old field", "OLD NAME");
        c.block_limit = block;
        c.failing_read = static_cast<int>(nth);
        c.failure = failure;
        if (!same_search(c, "read " + std::to_string(nth) + " fails with " +
                                std::string(failure_name(failure)) + ", block " +
                                std::to_string(block))) {
          return;
        }
      }
    }
  }
}

// Reads near the end of the data: a file that ends without a line end, one
// that ends in a lone CR, in spaces, in 0x1A, and an empty one.
TEST(TopicSearch, EndsOfTheData) {
  const std::string kEnds[] = {"",
                               "* ALVO",
                               "x\r\n* ALVO\r",
                               "x\r\n   ",
                               "x\r\n\x1A* ALVO\r\n",
                               "x\r\ny\x1Aq\r\n",
                               "x\r\n* ALVO\r\x1A",
                               "x,",
                               "x\r\n**"};
  for (const std::string& help : kEnds) {
    for (std::size_t block = 1; block <= 12; ++block) {
      SearchCase c = search_case(help, "ALVO");
      c.block_limit = block;
      if (!same_search(c, "[" + help + "], block " + std::to_string(block))) return;
    }
  }
}

}  // namespace
}  // namespace loridex::testing
