/*
 * Takes digests of the user's own files so that two states of a directory can be compared, builds
 * the words and the shell command that start the program, and recognises a report that ends in a
 * module and address. A runner calls user_files_under before the run and
 * expect_user_files_as_before after it; the latter takes a second snapshot and turns each
 * difference into a test failure. The faketime check goes by the headers of the program file
 * itself.
 */
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "support/shell_command.h"

namespace orbelin::testing {

namespace fs = std::filesystem;

namespace {

// Works on its own copy of the name, so "Callers.log" matches too. std::toupper is undefined for
// negative values other than EOF, hence the cast to unsigned char first.
bool is_user_file_name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "ORBELIN.CFG" || name == "CALLERS.LOG";
}

// A hash of the bytes (the library's string hash of each 64 KiB, chained), with the size and
// permission bits. Runs check their inputs with it before and after every run, logs of megabytes
// included, so it must be fast.
std::string digest_of(const fs::path& path) {
  // Each block is mixed into the hash of those before it, so their order counts. std::hash
  // promises equal results only within one execution, so digests can be compared within a process
  // but not stored for a later one.
  std::uint64_t hash = 14695981039346656037ull;
  std::uint64_t size = 0;
  if (FILE* file = std::fopen(path.string().c_str(), "rb")) {
    static thread_local char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      hash =
          (hash ^ std::hash<std::string_view>{}(std::string_view(buffer, got))) * 1099511628211ull;
      size += got;
    }
    std::fclose(file);
  } else {
    return "unreadable";
  }
  std::error_code ignored;
  const fs::perms permissions = fs::status(path, ignored).permissions() & fs::perms::mask;
  char text[64];
  std::snprintf(text, sizeof text, "%016llx/%llu/%o", static_cast<unsigned long long>(hash),
                static_cast<unsigned long long>(size), static_cast<unsigned>(permissions));
  return text;
}

}  // namespace

UserFiles user_files_under(const std::string& directory) {
  UserFiles files;
  std::error_code error;
  // A directory that cannot be opened gives the end iterator at once, and so an empty map.
  for (auto it = fs::recursive_directory_iterator(directory, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!is_user_file_name(it->path().filename().string())) continue;
    const fs::file_status status = it->symlink_status(error);
    if (!fs::is_regular_file(status)) continue;
    files[fs::relative(it->path(), directory).string()] = digest_of(it->path());
  }
  return files;
}

// The first pass finds changed and vanished files, the second those that appeared, so no path is
// listed twice.
std::vector<std::string> changed_user_files(const UserFiles& before, const UserFiles& after) {
  std::vector<std::string> changed;
  for (const auto& [path, digest] : before) {
    const auto now = after.find(path);
    if (now == after.end() || now->second != digest) changed.push_back(path);
  }
  for (const auto& [path, digest] : after) {
    if (before.count(path) == 0) changed.push_back(path);
  }
  return changed;
}

void expect_user_files_as_before(const std::string& directory, const UserFiles& before) {
  for (const std::string& path : changed_user_files(before, user_files_under(directory))) {
    ADD_FAILURE() << "the run changed the user's file " << path;
  }
}

std::vector<std::string> program_words() {
#ifdef ORBELIN_PROGRAM_EMULATOR
  return {ORBELIN_PROGRAM_EMULATOR, ORBELIN_PROGRAM};
#else
  return {ORBELIN_PROGRAM};
#endif
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the string is closed, an escaped quote
  // added and the string opened again: it's becomes 'it'\''s'. Empty text gives '', still one
  // word.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string program_command() {
  std::string command;
  for (const std::string& word : program_words()) {
    if (!command.empty()) command += ' ';
    command += shell_quoted(word);
  }
  return command;
}

// Relies on program_words putting exactly one word, the emulator, before the program.
bool program_runs_emulated() { return program_words().size() > 1; }

namespace {

// Whether the ELF file at `path` names a program interpreter (a PT_INTERP program header): the
// dynamic loader, which a statically linked program has none of. Read as little-endian, as the
// hosts the tests run on are.
bool has_program_interpreter(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  const auto number = [&](std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    // Goes from the highest byte down, so the bytes 34 12 give 0x1234. A number that runs past the
    // end of the file fails the first test and reads as 0.
    for (std::size_t i = size; i > 0 && at + i <= bytes.size(); --i) {
      value = value << 8 | static_cast<unsigned char>(bytes[at + i - 1]);
    }
    return value;
  };
  // The literal is split because a hex escape takes in every hex digit after it, and E is one.
  // Files shorter than four bytes leave here too, before bytes[4] is looked at.
  if (bytes.compare(0, 4,
                    "\x7f"
                    "ELF") != 0)
    return false;
  const bool wide = bytes[4] == 2;  // ELFCLASS64
  // The offsets differ by class because addresses in the header take 8 bytes in a 64-bit file and
  // 4 in a 32-bit one.
  const std::uint64_t table = number(wide ? 0x20 : 0x1c, wide ? 8 : 4);
  const std::uint64_t entry_size = number(wide ? 0x36 : 0x2a, 2);
  const std::uint64_t entries = number(wide ? 0x38 : 0x2c, 2);
  constexpr std::uint64_t kInterpreter = 3;  // PT_INTERP
  for (std::uint64_t i = 0; i < entries; ++i) {
    if (number(table + i * entry_size, 4) == kInterpreter) return true;
  }
  return false;
}

}  // namespace

std::string why_faketime_cannot_reach_program() {
  if (!command_installed("faketime")) return "faketime is not installed";
  if (program_runs_emulated()) return "faketime cannot reach an emulated program";
  // The first word is the program only because emulated runs have already returned above.
  if (!has_program_interpreter(program_words().front())) {
    return "faketime cannot reach a statically linked program";
  }
  return "";
}

bool is_report_of(const std::string& output, const std::string& message) {
  const std::string head = "\r\n" + message + " in module ORBELIN  at address ";
  // The 11 characters after the head are nine of address and two of line end. Checking the size
  // first keeps the substrings below in range.
  if (output.size() != head.size() + 11 || output.compare(0, head.size(), head) != 0) return false;
  const std::string address = output.substr(head.size(), 9);
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    const bool hex = std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
    // 1A2B:0C3D passes: the colon is at index 4 and the rest are capital hex digits. Lower-case
    // digits are refused.
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return output.compare(output.size() - 2, 2, "\r\n") == 0;
}

}  // namespace orbelin::testing
