// Benchmarks of the help lookup's reading, in process on the fake platform:
// read_field over a whole help file, and a whole run whose topic stands last,
// both in bytes of help file per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/help_files.h"
#include "runtime/block_marks.h"
#include "runtime/channels.h"
#include "runtime/field_reader.h"
#include "runtime/run.h"
#include "runtime/termination.h"
#include "runtime/topic_search.h"
#include "tests/fake_platform.h"

namespace loridex::bench {
namespace {

using testing::FakePlatform;
using testing::ProcessEnded;

// Every field of the help file, read as the topic search reads them.
void BM_read_field(benchmark::State& state) {
  const std::string file = make_help_file(static_cast<std::size_t>(state.range(0)));
  std::size_t fields = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FakePlatform p;
    p.files["LORIDEX.HLP"] = {file};
    Run run(p);
    start_run(run);
    StrVar field(run);
    state.ResumeTiming();
    open_input(run, Place{0x10}, "LORIDEX.HLP", 1);
    while (!at_end(run, Place{0x18}, 1)) {
      assign_text(run, Place{0x20}, field, read_field(run, Place{0x28}, 1));
      ++fields;
    }
    close_all(run, Place{0x30});
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["fields"] =
      benchmark::Counter(static_cast<double>(fields), benchmark::Counter::kAvgIterations);
}

// A whole run, standard output redirected, asking for the last topic.
void BM_topic_search(benchmark::State& state) {
  const std::string file = make_help_file(static_cast<std::size_t>(state.range(0)));
  const std::string command = std::string(kLastTopic) + "\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    FakePlatform p;
    p.files["LORIDEX.CMD"] = {command};
    p.files["LORIDEX.HLP"] = {file};
    state.ResumeTiming();
    const testing::RunOutcome outcome = testing::run_program(p);
    if (outcome.output.find("Exemplo: ALVO") == std::string::npos) {
      state.SkipWithError("the run did not print the topic");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

// The topic search alone over the whole help file, the topic last: the
// step-by-step reference (second argument -1) beside the fast service with
// each way of marking blocks (the MarkVariant's number) this CPU runs.
void BM_find_topic(benchmark::State& state) {
  const std::string file = make_help_file(static_cast<std::size_t>(state.range(0)));
  const bool fast = state.range(1) >= 0;
  const auto marking = static_cast<MarkVariant>(fast ? state.range(1) : 0);
  const auto here = marking_variants();
  if (fast && std::find(here.begin(), here.end(), marking) == here.end()) {
    state.SkipWithError("this CPU does not run that variant");
    return;
  }
  state.SetLabel(fast ? variant_name(marking) : "steps");
  constexpr SearchSites kSites{Place{0x60}, Place{0x68}, Place{0x70}, Place{0x78}, Place{0x80},
                               Place{0x88}, Place{0x90}, Place{0x98}, Place{0xA0}, Place{0xA8},
                               Place{0xB0}, Place{0xB8}, Place{0xC0}, Place{0xC8}};
  for (auto _ : state) {
    state.PauseTiming();
    FakePlatform p;
    p.files["LORIDEX.HLP"] = {file};
    Run run(p);
    run.marking = marking;
    start_run(run);
    StrVar requested(run), field(run), name(run);
    assign_text(run, Place{0x30}, requested, kLastTopic);
    open_input(run, Place{0x58}, "LORIDEX.HLP", 1);
    state.ResumeTiming();
    const SearchVariables vars{field, name, requested};
    const bool found =
        fast ? find_topic(run, 1, vars, kSites) : find_topic_stepwise(run, 1, vars, kSites);
    if (!found) {
      state.SkipWithError("the search did not find the topic");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

BENCHMARK(BM_read_field)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_topic_search)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_find_topic)
    ->ArgsProduct({{1 << 20, 10 << 20}, {-1, 0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond);
// Files of one block to a few: where marking starts to pay for itself, which
// sets the block from which a run chooses its marking (runtime/run.h).
BENCHMARK(BM_find_topic)
    ->ArgsProduct({{256, 512, 1024, 1536, 2048, 3072, 4096, 8192}, {0, 2, 3}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace loridex::bench

BENCHMARK_MAIN();
