// Channels: opening a file on a numbered channel, the channel's byte source,
// the end test, closing every channel, and deleting a file. A channel record's
// room is taken in the string space when it opens and given back when it
// closes; the record itself lives in the channel table.
#include "runtime/channels.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/capitals.h"
#include "runtime/block_read.h"
#include "runtime/run.h"
#include "runtime/strings.h"
#include "runtime/termination.h"

namespace loridex {

namespace {

// Ends the run with the error that the failure of a request gives, if any.
void check(Run& run, Place at, Request request, SysError e) {
  if (e == SysError::none) return;
  if (const std::optional<Error> error = failure_error(request, e)) fatal_error(run, *error, at);
}

// The name made absolute against the current directory, a to z in capitals;
// ends the run with error 68 when the current directory cannot be read.
std::string resolve_name(Run& run, Place at, std::string_view name) {
  std::string resolved;
  check(run, at, Request::full_name, run.system.full_name(name, resolved));
  for (char& c : resolved) c = capital(c);
  return resolved;
}

// A file name may hold no control byte, none of " + , : ; < = > [ ] | and no
// wildcard. Only the part the caller gave is checked: the current directory is
// the host's own and is taken as it stands.
bool well_formed(std::string_view name) {
  constexpr std::string_view kForbidden = "\"+,:;<=>[]|*?";
  return std::none_of(name.begin(), name.end(), [&](char c) {
    return static_cast<unsigned char>(c) < 0x20 || kForbidden.find(c) != std::string_view::npos;
  });
}

bool channel_open(const Run& run, int channel) {
  return channel >= 1 && channel <= 255 && run.channels.records[channel] != nullptr;
}

}  // namespace

ChannelView view_channel(const Run& run, int channel) {
  return ChannelView(*run.channels.records.at(static_cast<std::size_t>(channel)));
}

void read_failed(Run& run, Place at, SysError error, BeforeReadFailure* told) {
  if (told != nullptr) told->before_report();
  check(run, at, Request::read, error);
}

bool ByteSource::fill() { return fill_block(run_.system, run_, at_, rec_, told_); }

ChannelRecord& open_channel(Run& run, Place at, int channel) {
  if (!channel_open(run, channel)) fatal_error(run, Error::bad_file_name_or_number, at);
  return *run.channels.records[channel];
}

void open_input(Run& run, Place at, std::string_view name, int channel) {
  if (name.empty()) fatal_error(run, Error::bad_file_name_or_number, at);
  std::string resolved = resolve_name(run, at, name);
  if (!well_formed(name)) fatal_error(run, Error::bad_file_name, at);
  if (channel < 1 || channel > 255) fatal_error(run, Error::bad_file_name_or_number, at);
  if (channel_open(run, channel)) fatal_error(run, Error::file_already_open, at);

  const OpenResult opened = run.system.open_for_reading(name);
  check(run, at, Request::open, opened.error);

  // The record's room, taken after the file is open; without it the file is
  // closed again and no channel is left open.
  const std::size_t length = channel_block_length(resolved.size());
  const StringSpace::Owner room = run.strings.new_owner();
  const auto taken = room == 0 ? StringSpace::Taken::no_room
                               : run.strings.take(room, static_cast<std::uint16_t>(length),
                                                  StringSpace::room_for_text(length));
  if (taken != StringSpace::Taken::ok) {
    run.system.close_file(opened.handle);
    if (room != 0) run.strings.drop_owner(room);
    fatal_error(
        run,
        taken == StringSpace::Taken::damaged ? Error::string_space_corrupt : Error::out_of_memory,
        at);
  }
  auto record = std::make_unique<ChannelRecord>();
  record->number = static_cast<std::uint8_t>(channel);
  record->handle = opened.handle;
  record->resolved_name = std::move(resolved);
  record->room = room;
  run.channels.records[channel] = std::move(record);
}

bool at_end(Run& run, Place at, int channel) {
  ChannelRecord& rec = open_channel(run, at, channel);
  ByteSource in(run, at, rec);
  const bool end = in.take() == kEnd;
  if (!end) in.put_back();
  return end;
}

void close_all(Run& run, Place at) {
  for (std::unique_ptr<ChannelRecord>& slot : run.channels.records) {
    if (slot == nullptr) continue;
    const std::unique_ptr<ChannelRecord> closing = std::move(slot);
    release_text(run, at, closing->room);
    run.strings.drop_owner(closing->room);
    check(run, at, Request::close, run.system.close_file(closing->handle));
  }
}

void close_channels_quietly(Run& run) {
  for (std::unique_ptr<ChannelRecord>& slot : run.channels.records) {
    if (slot == nullptr) continue;
    run.system.close_file(slot->handle);
    slot.reset();
  }
}

void delete_file(Run& run, Place at, std::string_view name) {
  const std::string resolved = resolve_name(run, at, name);
  if (!well_formed(name)) fatal_error(run, Error::bad_file_name, at);

  check(run, at, Request::find, run.system.find_plain_file(name));
  for (const std::unique_ptr<ChannelRecord>& rec : run.channels.records) {
    if (rec != nullptr && rec->resolved_name == resolved) {
      fatal_error(run, Error::file_already_open, at);
    }
  }
  check(run, at, Request::remove, run.system.delete_file(name));
}

}  // namespace loridex
