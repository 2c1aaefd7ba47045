// The fast topic search beside the step-by-step one: the same help file, the
// same values in the search's variables, the same free room, the same block
// size and the same injected read failure for both, and all that a run can
// show afterwards gathered for comparison. Shared by the differential test
// and its fuzz target.
#pragma once

#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/block_marks.h"
#include "runtime/channels.h"
#include "runtime/field_reader.h"
#include "runtime/run.h"
#include "runtime/strings.h"
#include "runtime/termination.h"
#include "runtime/topic_search.h"
#include "tests/fake_platform.h"

namespace loridex::testing {

struct SearchCase {
  std::string help;                  // the help file's bytes
  std::string requested;             // the requested command, as the search compares it
  std::string field_before;          // the current field when the search begins
  std::string name_before;           // the topic name when the search begins
  std::size_t free_room = kAllFree;  // left free when the search begins (even); kAllFree: no filler
  std::size_t block_limit = 512;     // the most bytes one read gives
  int failing_read = 0;              // which read of the help file fails; 0 none
  SysError failure = SysError::access_denied;

  static constexpr std::size_t kAllFree = static_cast<std::size_t>(-1);
};

// A case with the given help file and request, the variables as given, all room free.
inline SearchCase search_case(std::string help, std::string requested, std::string field = "",
                              std::string name = "") {
  SearchCase c;
  c.help = std::move(help);
  c.requested = std::move(requested);
  c.field_before = std::move(field);
  c.name_before = std::move(name);
  c.free_room = SearchCase::kAllFree;
  return c;
}

// All that a search shows.
struct SearchOutcome {
  bool set_up = false;  // the case could be laid out (the free room asked for exists)
  bool ended = false;   // the run ended inside the search
  bool found = false;
  std::string output;       // everything written, the report included
  std::vector<Call> calls;  // from the opening of the help file on
  std::size_t room_in_use = 0;
  std::string field, name;        // the two variables afterwards
  std::vector<std::string> left;  // the fields left on the channel, read until at_end
  std::string left_ending;        // the report that ended reading them, if one did

  bool operator==(const SearchOutcome&) const = default;
};

// The call sites the search reports, each its own.
inline constexpr SearchSites kCompareSites{
    Place{0x0100}, Place{0x0108}, Place{0x0110}, Place{0x0118}, Place{0x0120},
    Place{0x0128}, Place{0x0130}, Place{0x0138}, Place{0x0140}, Place{0x0148},
    Place{0x0150}, Place{0x0158}, Place{0x0160}, Place{0x0168},
};
inline constexpr Place kHarnessSite{0x0ABC};

inline std::string variable_text(Run& run, const StrVar& var) {
  return std::string(StrArg(var).view(run));
}

// Runs one search on the case: the fast one, marking its blocks as
// `marking` says (none given: as the run chooses for itself, after its first
// blocks), or the step-by-step one.
inline SearchOutcome run_search(const SearchCase& c, bool fast,
                                std::optional<MarkVariant> marking = fastest_marking()) {
  SearchOutcome out;
  FakePlatform p;
  p.files["LORIDEX.HLP"] = {c.help};
  p.block_limit = c.block_limit;
  if (c.failing_read != 0) p.fail(Call::read_block, c.failing_read, c.failure);
  Run run(p);
  if (marking) run.marking = *marking;
  start_run(run);
  StrVar requested(run), field(run), name(run), filler(run);
  std::size_t calls_before = 0;
  try {
    assign_text(run, kHarnessSite, requested, std::string_view(c.requested));
    assign_text(run, kHarnessSite, field, std::string_view(c.field_before));
    assign_text(run, kHarnessSite, name, std::string_view(c.name_before));
    calls_before = p.calls.size();
    open_input(run, kHarnessSite, "LORIDEX.HLP", 1);
    if (c.free_room != SearchCase::kAllFree) {
      const std::size_t free = StringSpace::kCapacity - run.strings.room_in_use();
      if (c.free_room > free || free - c.free_room == 2) return out;
      if (free - c.free_room >= 4) {
        const std::string fill(free - c.free_room - 2, 'f');
        assign_text(run, kHarnessSite, filler, std::string_view(fill));
      }
    }
  } catch (const ProcessEnded&) {
    return out;
  }
  out.set_up = true;
  const std::size_t output_before = p.output.size();
  const SearchVariables vars{field, name, requested};
  try {
    out.found = fast ? find_topic(run, 1, vars, kCompareSites)
                     : find_topic_stepwise(run, 1, vars, kCompareSites);
  } catch (const ProcessEnded&) {
    out.ended = true;
  }
  out.room_in_use = run.strings.room_in_use();
  out.field = variable_text(run, field);
  out.name = variable_text(run, name);
  if (!out.ended) {
    try {
      while (!at_end(run, kHarnessSite, 1)) {
        StrArg f(read_field(run, kHarnessSite, 1));
        out.left.emplace_back(f.view(run));
        f.done(run, kHarnessSite);
      }
    } catch (const ProcessEnded&) {
      out.left_ending = p.output.substr(output_before);
    }
  }
  out.output = p.output.substr(output_before);
  out.calls.assign(p.calls.begin() + static_cast<std::ptrdiff_t>(calls_before), p.calls.end());
  return out;
}

// A readable account of an outcome, for a failing comparison.
inline std::string describe(const SearchOutcome& o) {
  std::ostringstream s;
  s << "set up " << o.set_up << ", ended " << o.ended << ", found " << o.found << ", room "
    << o.room_in_use << ", field [" << o.field << "], name [" << o.name << "], output [" << o.output
    << "], calls";
  for (const Call call : o.calls) s << ' ' << call_name(call);
  s << ", left " << o.left.size() << " fields";
  for (const std::string& f : o.left) s << " [" << f << "]";
  s << ", left ending [" << o.left_ending << "]";
  return s.str();
}

}  // namespace loridex::testing
