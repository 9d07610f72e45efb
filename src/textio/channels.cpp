// Provisional channel layer: plain buffered reads and writes with the line rules, names mapped
// naively. To be replaced by the full implementation.
#include "textio/channels.h"

#include <dirent.h>
#include <strings.h>

#include "platform/run_error.h"

namespace orbelin {

class TextChannel {
 public:
  bool input = true;
  std::unique_ptr<HostFile> file;
  std::string data;  // input: the whole file
  std::size_t position = 0;
  std::string line;
  std::string output;
  int column = 0;
};

namespace {

std::string host_path_of(std::string_view name, HostFiles& host) {
  std::string rest(name);
  if (rest.size() >= 2 && rest[1] == ':') rest = rest.substr(2);
  std::string path =
      (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) ? "" : host.working_directory();
  std::string part;
  auto flush = [&] {
    if (part.empty()) return;
    std::string found = part;
    DIR* dir = opendir(path.empty() ? "/" : path.c_str());
    if (dir) {
      while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, part.c_str()) == 0) found = entry->d_name;
      }
      closedir(dir);
    }
    path += "/" + found;
    part.clear();
  };
  for (char c : rest) {
    if (c == '\\' || c == '/')
      flush();
    else
      part += c;
  }
  flush();
  return path;
}

}  // namespace

Channels::Channels(HostFiles& host) : host_(host) {}
Channels::~Channels() = default;

TextChannel& Channels::open_channel(int channel, Location where) {
  if (channel < kLowest || channel > kHighest || !table_[channel])
    raise_error(kBadFileNameOrNumber, where);
  return *table_[channel];
}

void Channels::open_for_input(std::string_view name, int channel, Location where) {
  if (channel < kLowest || channel > kHighest) raise_error(kBadFileNameOrNumber, where);
  if (table_[channel]) raise_error(kFileAlreadyOpen, where);
  auto text = std::make_unique<TextChannel>();
  text->file = host_.open_for_reading(host_path_of(name, host_), where);
  char buffer[4096];
  while (std::size_t n = text->file->read(buffer, sizeof buffer, where))
    text->data.append(buffer, n);
  table_[channel] = std::move(text);
}

void Channels::open_for_output(std::string_view name, int channel, Location where) {
  if (channel < kLowest || channel > kHighest) raise_error(kBadFileNameOrNumber, where);
  if (table_[channel]) raise_error(kFileAlreadyOpen, where);
  auto text = std::make_unique<TextChannel>();
  text->input = false;
  text->file = host_.open_for_writing(host_path_of(name, host_), where);
  table_[channel] = std::move(text);
}

bool Channels::at_end(int channel, Location where) {
  TextChannel& c = open_channel(channel, where);
  if (!c.input) raise_error(kBadFileMode, where);
  return c.position >= c.data.size() || c.data[c.position] == '\x1a';
}

std::string_view Channels::read_line(int channel, Location where) {
  if (at_end(channel, where)) raise_error(kInputPastEndOfFile, where);
  TextChannel& c = *table_[channel];
  c.line.clear();
  while (c.position < c.data.size() && c.data[c.position] != '\x1a') {
    const char byte = c.data[c.position++];
    if (byte == '\r' && (c.line.empty() || c.line.back() != '\n')) {
      if (c.position < c.data.size() && c.data[c.position] == '\n') ++c.position;
      break;
    }
    if (byte != '\0') c.line += byte;
  }
  if (c.line.size() > 32767) raise_error(kIllegalFunctionCall, where);
  return c.line;
}

void Channels::write_text(int channel, std::string_view text, Location where) {
  TextChannel& c = open_channel(channel, where);
  if (c.input) raise_error(kBadFileMode, where);
  for (char byte : text) {
    if (byte == '\r')
      c.column = 0;
    else if (static_cast<unsigned char>(byte) >= 0x20)
      c.column = (c.column + 1) % 256;
  }
  c.output += text;
}

void Channels::write_line(int channel, std::string_view text, Location where) {
  write_text(channel, text, where);
  write_text(channel, "\r\n", where);
}

void Channels::tab_to(int channel, int n, Location where) {
  TextChannel& c = open_channel(channel, where);
  const int target = std::max(n - 1, 0) % 255;
  if (c.column > target) write_line(channel, "", where);
  while (c.column < target) write_text(channel, " ", where);
}

void Channels::close_channel(int channel, Location where) {
  if (channel < kLowest || channel > kHighest || !table_[channel]) return;
  auto c = std::move(table_[channel]);
  if (!c->input) c->file->write(c->output.data(), c->output.size(), where);
  c->file->close(where);
}

void Channels::close_all(Location where) {
  for (int channel = kLowest; channel <= kHighest; ++channel) close_channel(channel, where);
}

void Channels::close_all_quietly() noexcept {
  for (int channel = kLowest; channel <= kHighest; ++channel) {
    try {
      close_channel(channel, Location::current());
    } catch (const RunError&) {
    }
  }
}

}  // namespace orbelin
