#include "textio/channels.h"

#include <algorithm>

#include "platform/run_error.h"
#include "platform/signals.h"
#include "textio/dos_name.h"

namespace orbelin {

namespace {

// Bounds the columns tab_to can aim at to 0..254.
constexpr int kFileWidth = 255;

// Slot 0 of the arrays exists but is never accepted here, which lets 0 stand for "no channel" in
// files_of_the_run.
bool in_range(int channel) { return channel >= Channels::kLowest && channel <= Channels::kHighest; }

// Runs `action`; a RunError it raises leaves with the DOS name of the file concerned added, and
// the host path of an open channel's file where the host did not give one, so that the failure
// can name the file. Nothing is handled here.
template <typename Action>
auto naming_file(std::string_view dos_name, std::string_view host_path, Action&& action)
    -> decltype(action()) {
  try {
    return action();
  } catch (RunError& error) {
    // Only empty fields are filled, so a more exact name set closer to the failure survives. The
    // error is caught by reference, so the bare throw passes on the same object with these
    // additions.
    if (error.dos_name.empty()) error.dos_name = dos_name;
    if (error.host_path.empty()) error.host_path = host_path;
    throw;
  }
}

// Runs `action`, which finds an input on the host: no free file handle to look with is, for an
// input, the refusal that every other unnamed one is (53), as the open itself would say.
template <typename Action>
auto as_input_refusal(Action&& action) -> decltype(action()) {
  try {
    return action();
  } catch (RunError& error) {
    if (error.number == kTooManyFiles) error.number = kFileNotFound;
    throw;
  }
}

}  // namespace

// A buffer size of 0 is raised to 1.
Channels::Channels(HostFiles& host, std::size_t buffer_size)
    : host_(host), buffer_size_(std::max<std::size_t>(buffer_size, 1)) {}

Channels::~Channels() = default;

void Channels::check_free(int channel, Location where) const {
  if (!in_range(channel)) raise_error(kBadFileNameOrNumber, where);
  if (slots_[channel].file) raise_error(kFileAlreadyOpen, where);
}

TextChannel& Channels::channel_in(int channel, ChannelMode mode, Location where) {
  if (!in_range(channel) || !slots_[channel].file) raise_error(kBadFileNameOrNumber, where);
  if (slots_[channel].file->mode() != mode) raise_error(kBadFileMode, where);
  return *slots_[channel].file;
}

void Channels::open_for_input(std::string_view name, int channel, Location where) {
  naming_file(name, {}, [&] {
    const DosPath path = resolve_dos_name(name, host_.working_directory(), drives_, where);
    check_free(channel, where);
    if (path.device) raise_error(kDeviceUnavailable, where);
    std::string host_path = as_input_refusal([&] { return locate_on_host(path, host_, where); });
    std::unique_ptr<InputFile> file = host_.open_for_reading(host_path, where);
    slots_[channel].name = name;
    remember_opened_file(file->identity(), host_path, channel, ChannelMode::kInput);
    slots_[channel].file =
        std::make_unique<TextChannel>(std::move(host_path), std::move(file), buffer_size_);
  });
}

void Channels::open_for_output(std::string_view name, int channel, Location where) {
  naming_file(name, {}, [&] {
    const DosPath path = resolve_dos_name(name, host_.working_directory(), drives_, where);
    check_free(channel, where);
    if (path.device) raise_error(kDeviceUnavailable, where);
    open_output(name, locate_on_host(path, host_, where), channel, Rewrite::kAllowed, where);
  });
}

void Channels::open_host_file_for_output(std::string_view host_path, int channel, Location where) {
  naming_file(host_path, {}, [&] {
    check_free(channel, where);
    open_output(host_path, absolute_host_path(host_path, where), channel, Rewrite::kRefused, where);
  });
}

void Channels::check_host_file_for_output(std::string_view host_path, Location where) {
  naming_file(host_path, {}, [&] {
    const std::string path = absolute_host_path(host_path, where);
    host_.probe_for_writing(path, where);
    const std::optional<FileIdentity> identity = host_.identity(path);
    if (!identity || identity->regular) {
      const std::optional<EntryPlace> place = host_.place(path);
      refuse_clashing_place(host_path, path, place, place && host_.own_place(path) != place, where);
    }
    refuse_clashing_file(identity, host_path, path, Rewrite::kRefused, where);
  });
}

std::string Channels::absolute_host_path(std::string_view host_path, Location where) const {
  if (is_absolute_host_path(host_path)) return std::string(host_path);
  const std::string directory = host_.working_directory();
  if (directory.empty()) raise_error(kPathNotFound, where);
  return orbelin::absolute_host_path(host_path, directory);
}

void Channels::open_output(std::string_view name, std::string host_path, int channel,
                           Rewrite rewrite, Location where) {
  for (const Slot& open : slots_) {
    if (open.file && open.file->host_path() == host_path) raise_error(kFileAlreadyOpen, where);
  }
  // Checked on the file that the open actually reached, links followed: nothing has been
  // written (the new file has no name yet), and a refusal here discards it.
  std::unique_ptr<OutputFile> file = host_.open_for_writing(host_path, where);
  const std::optional<FileIdentity> identity = file->identity();
  const std::optional<EntryPlace> place = file->place();
  if (!identity || identity->regular) {
    refuse_clashing_place(name, host_path, place, file->named_through_link(), where);
  }
  refuse_clashing_file(identity, name, host_path, rewrite, where);
  slots_[channel].name = name;
  slots_[channel].identity = identity;
  slots_[channel].place = place;
  slots_[channel].rewrite = rewrite;
  slots_[channel].file =
      std::make_unique<TextChannel>(std::move(host_path), std::move(file), buffer_size_);
}

void Channels::refuse_clashing_place(std::string_view name, const std::string& host_path,
                                     const std::optional<EntryPlace>& place, bool through_link,
                                     Location where) {
  if (!place) return;
  for (int channel = kLowest; channel <= kHighest; ++channel) {
    if (slots_[channel].file && slots_[channel].file->mode() == ChannelMode::kOutput &&
        slots_[channel].place == place) {
      raise_error(kPathFileAccessError, where, host_path,
                  "it is " + slots_[channel].name + ", written by this run");
    }
  }
  // A name that is itself a link may lead onto a later output's own entry, and would write
  // that file first. (Two names of one entry without a link are the same output named twice:
  // the later open refuses it.)
  if (!through_link) return;
  for (Planned& planned : planned_) {
    const std::string& later_name = planned.output.name;
    if (later_name == name || opened_before(later_name)) continue;
    if (!planned.own_place) planned.own_place = own_place_of(planned.output);
    if (*planned.own_place && *planned.own_place == place) {
      raise_error(kPathFileAccessError, where, host_path,
                  "it leads to " + later_name + ", which this run writes later");
    }
  }
}

void Channels::refuse_clashing_file(const std::optional<FileIdentity>& identity,
                                    std::string_view name, const std::string& host_path,
                                    Rewrite rewrite, Location where) const {
  if (!identity || !identity->regular) return;
  const std::vector<FileIdentity> forbidden = files_of_the_run(host_path, name, 0, rewrite);
  if (std::find(forbidden.begin(), forbidden.end(), *identity) != forbidden.end()) {
    raise_error(kPathFileAccessError, where, host_path, clash_reason(*identity));
  }
}

bool Channels::opened_before(const std::string& name) const {
  for (int channel = kLowest; channel <= kHighest; ++channel) {
    if (slots_[channel].file && slots_[channel].name == name) return true;
  }
  return std::any_of(opened_.begin(), opened_.end(),
                     [&](const Opened& opened) { return opened.dos_name == name; });
}

void Channels::plan_outputs(std::vector<PlannedOutput> outputs) {
  planned_.clear();
  for (PlannedOutput& output : outputs) planned_.push_back({std::move(output), std::nullopt});
}

// A planned output that cannot be placed yet raises at its own open, in its own step, with its
// own reason; here it only means that nothing can lead onto it.
std::optional<EntryPlace> Channels::own_place_of(const PlannedOutput& output) const {
  try {
    if (output.host_path) return host_.own_place(absolute_host_path(output.name, {}));
    const DosPath path = resolve_dos_name(output.name, host_.working_directory(), drives_, {});
    if (path.device) return std::nullopt;
    return host_.own_place(locate_on_host(path, host_, {}));
  } catch (const RunError&) {
    return std::nullopt;
  }
}

std::string_view Channels::read_line(int channel, Location where) {
  TextChannel& open = channel_in(channel, ChannelMode::kInput, where);
  return naming_file(slots_[channel].name, open.host_path(), [&] { return open.read_line(where); });
}

void Channels::read_with(int channel, const std::function<void(TextChannel&)>& read,
                         Location where) {
  TextChannel& open = channel_in(channel, ChannelMode::kInput, where);
  naming_file(slots_[channel].name, open.host_path(), [&] { read(open); });
}

bool Channels::at_end(int channel, Location where) {
  TextChannel& open = channel_in(channel, ChannelMode::kInput, where);
  return naming_file(slots_[channel].name, open.host_path(), [&] { return open.at_end(where); });
}

// The entry is out of the table while the host may be called: a failing write has closed the
// file, and the channel is free then.
void Channels::write_bytes(int channel, std::string_view bytes, Location where) {
  channel_in(channel, ChannelMode::kOutput, where);
  std::unique_ptr<TextChannel> held = std::move(slots_[channel].file);
  naming_file(slots_[channel].name, held->host_path(), [&] { held->write(bytes, where); });
  slots_[channel].file = std::move(held);
}

void Channels::write_text(int channel, std::string_view text, Location where) {
  write_bytes(channel, text, where);
}

void Channels::write_line(int channel, std::string_view text, Location where) {
  write_bytes(channel, text, where);
  write_bytes(channel, "\r\n", where);
}

void Channels::tab_to(int channel, int n, Location where) {
  // With n = 300 the target is 299 % 255 = 44: from column 40 four blanks follow, from column 50 a
  // CR LF and 44 blanks, and at 44 nothing is written. An n of 0 or less aims at column 0.
  const int target = std::max(n - 1, 0) % kFileWidth;
  const int column = channel_in(channel, ChannelMode::kOutput, where).column();
  if (column > target) {
    write_bytes(channel, "\r\n", where);
    write_bytes(channel, std::string(target, ' '), where);
  } else if (column < target) {
    write_bytes(channel, std::string(target - column, ' '), where);
  }
}

void Channels::close_channel(int channel, Location where) {
  if (!in_range(channel) || !slots_[channel].file) return;
  const std::unique_ptr<TextChannel> closing = std::move(slots_[channel].file);
  naming_file(slots_[channel].name, closing->host_path(), [&] {
    if (closing->mode() == ChannelMode::kInput) {
      closing->close(where);
      return;
    }
    closing->commit(files_of_the_run(closing->host_path(), slots_[channel].name, channel,
                                     slots_[channel].rewrite),
                    where);
    remember_opened_file(closing->identity(), closing->host_path(), channel, ChannelMode::kOutput);
  });
}

// Outputs as a group: every one finished before any takes its name, so that a failure of any
// of them leaves them all as they were (the failure stop discards those still open).
void Channels::close_all(Location where) {
  for (int channel = kLowest; channel <= kHighest; ++channel) {
    if (!slots_[channel].file) continue;
    if (slots_[channel].file->mode() == ChannelMode::kInput) {
      close_channel(channel, where);
      continue;
    }
    std::unique_ptr<TextChannel> finishing = std::move(slots_[channel].file);
    naming_file(slots_[channel].name, finishing->host_path(), [&] { finishing->finish(where); });
    slots_[channel].file = std::move(finishing);
  }
  // From the first rename to the last folder sync, no ending signal can split the group: one
  // that comes meanwhile ends the run after it.
  const EndingSignalsHeld held;
  for (int channel = kLowest; channel <= kHighest; ++channel) close_channel(channel, where);
}

void Channels::abandon_all() noexcept {
  for (Slot& slot : slots_) slot.file.reset();
}

// Only regular files hold data to lose: outputs that all lead to /dev/null, say, are no clash.
// Writing an output again under its own name replaces only what this run wrote.
std::vector<FileIdentity> Channels::files_of_the_run(const std::string& host_path,
                                                     std::string_view dos_name, int except_channel,
                                                     Rewrite may_rewrite) const {
  std::vector<FileIdentity> files;
  for (const Opened& opened : opened_) {
    const bool rewrite = may_rewrite == Rewrite::kAllowed && opened.mode == ChannelMode::kOutput &&
                         opened.host_path == host_path && opened.dos_name == dos_name;
    if (!rewrite && opened.identity.regular) files.push_back(opened.identity);
  }
  for (int channel = kLowest; channel <= kHighest; ++channel) {
    if (channel != except_channel && slots_[channel].file && slots_[channel].identity &&
        slots_[channel].identity->regular) {
      files.push_back(*slots_[channel].identity);
    }
  }
  return files;
}

std::string Channels::clash_reason(const FileIdentity& identity) const {
  for (const Opened& opened : opened_) {
    if (opened.identity == identity) {
      return "it is " + opened.dos_name + ", " +
             (opened.mode == ChannelMode::kInput ? "read" : "written") + " by this run";
    }
  }
  for (int channel = kLowest; channel <= kHighest; ++channel) {
    if (slots_[channel].file && identity == slots_[channel].identity) {
      return "it is " + slots_[channel].name + ", written by this run";
    }
  }
  return "it is a file of this run's";
}

void Channels::remember_opened_file(const std::optional<FileIdentity>& identity,
                                    const std::string& host_path, int channel, ChannelMode mode) {
  if (identity) opened_.push_back({*identity, host_path, slots_[channel].name, mode});
}

}  // namespace orbelin
