// What every lookup meets in the help file, field by field: the topics as
// each one's lookup finds, shadows or fails them, the end marker, and the
// findings about headers, bodies and fields outside every topic. The fields
// come from the pass that reads the file; this says what they mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "hlp/findings.h"
#include "hlp/name_index.h"
#include "hlp/room_model.h"
#include "hlp/scan_sink.h"
#include "hlp/scanned_field.h"
#include "hlp/screen_findings.h"
#include "hlp/shape_findings.h"

namespace loridex::hlp {

class TopicOutcomes {
 public:
  // Topics go to `sink`, findings to `findings`, as `settings` say.
  TopicOutcomes(const ScanSettings& settings, ScanSink& sink, Findings& findings)
      : settings_(settings),
        sink_(sink),
        findings_(findings),
        shapes_(findings),
        screen_(findings, settings.width) {}

  // The room of the channel records of the command file and of the help file.
  // `long_help_record`: that of the help file in a directory of a long name; 0 for none.
  void set_records(std::size_t command_record, std::size_t help_record,
                   std::size_t long_help_record = 0);

  // A field read whole.
  void field(const Field& f);
  // The reader failed on the field that begins at f's line: every lookup
  // that reads this far ends here.
  void read_failed(const Field& f, const ReadFailure& failure);
  // The reading stopped at a field that failed: the topic read last is passed on.
  void stopped() { announce(); }
  // The data ended after the last field, at the given line and column.
  void end_of_file(std::uint64_t line, std::uint64_t column);

  // True once the end marker has been met.
  bool after_end() const { return region_ == Region::after_end; }
  // Starts fetching the duplicate check's slot of a name from memory.
  void prefetch_name(std::string_view name) const { names_.prefetch(NameIndex::hash(name)); }

 private:
  // The state of the topic whose body is being read.
  struct Topic {
    TopicEntry entry;
    bool live = false;       // its lookup reaches its body and has not failed
    BodyRoom room;           // what its lookup holds while it prints the body
    bool long_told = false;  // a finding says where its lookup fails in a long directory
    bool announced = false;  // its entry has been passed on
    bool false_end = false;  // its header was meant as the end marker

    // A new topic, keeping the memory of the last one's texts.
    void reset(std::uint64_t line, std::string_view name);
  };

  // The field every lookup that reaches it fails on.
  struct Dead {
    Error error;
    std::size_t need;  // the room the failed reading had held
    std::size_t held;  // the room the search held besides, its command aside
    std::uint64_t line, column;
  };

  void search(const Field& f);
  void body_line(const Field& f);
  void body_end(const Field& f);
  void end_marker(const Field& f);
  void header(const Field& f);
  void header_shape(const Field& f, std::string_view name);
  void spellings(const Field& f, std::string_view name);
  void header_after_end(const Field& f);
  void topic_fails(const Field& f, Error e, std::uint64_t printed);
  void announce();
  void longer_unknown_names(std::uint64_t line, std::uint64_t column);
  void shape_findings_before(const Field& f);

  const ScanSettings& settings_;
  ScanSink& sink_;
  Findings& findings_;
  ShapeFindings shapes_;
  ScreenFindings screen_;
  NameIndex names_;
  SearchRoom search_;
  std::size_t command_record_ = 0;    // the room of the command file's channel record
  std::size_t help_record_ = 0;       // the room of the help file's channel record
  std::size_t long_help_record_ = 0;  // the same in a directory of a long name
  bool unknown_failed_ = false;       // a finding says where an unknown name's lookup ends
  Region region_ = Region::outside;
  Topic topic_;
  bool just_headed_ = false;      // the field before was a topic header
  bool region_was_body_ = false;  // the field being met ends a topic's body
  std::optional<Dead> dead_;
  std::uint64_t end_marker_line_ = 0;
};

}  // namespace loridex::hlp
