// Any bytes as a file name: resolving it gives 8.3 parts or refuses it with 52, 64 or 68; opening
// it on a small BBS tree, for input and for output, either works or raises one of the channel
// layer's refusals, and never anything else.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/run_error.h"
#include "support/memory_host_files.h"
#include "textio/channels.h"
#include "textio/dos_name.h"

namespace {

using orbelin::RunError;

constexpr std::string_view kRefused = "\"+,:;<=>[]|*?";

// One fitted part: upper case, no refused byte, at most eight characters, then at most a period
// and three.
void check_part(const std::string& part) {
  FUZZ_CHECK(!part.empty() && part != "." && part != "..");
  const std::size_t period = part.find('.');
  FUZZ_CHECK(period != 0);
  FUZZ_CHECK(period == std::string::npos || part.find('.', period + 1) == std::string::npos);
  FUZZ_CHECK((period == std::string::npos ? part.size() : period) <= 8);
  FUZZ_CHECK(period == std::string::npos || part.size() - period - 1 <= 3);
  for (const char c : part) {
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 32);
    FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
    FUZZ_CHECK(kRefused.find(c) == std::string_view::npos);
  }
  FUZZ_CHECK(orbelin::fitted_part(part) == part);
}

// A tree with the usual files, a long host name and two long names that fit to the same 8.3 name.
void lay_out(orbelin::testing::MemoryHostFiles& host) {
  host.add_file("/bbs/ORBELIN.CFG", "BBS\r\n");
  host.add_file("/bbs/BBS/CALLERS.LOG", "log\r\n");
  host.add_file("/bbs/LongFileName.txt", "long\r\n");
  host.add_file("/bbs/lower.log", "lower\r\n");
  host.add_file("/bbs/ABCDEFGHIJ", "one\r\n");
  host.add_file("/bbs/ABCDEFGHIK", "other\r\n");
  host.add_directory("/bbs/BULL");
  host.set_working_directory("/bbs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);

  int resolve_error = 0;
  try {
    const orbelin::DosPath path = orbelin::resolve_dos_name(name, "/bbs");
    if (path.device || path.other_drive) {
      FUZZ_CHECK(path.parts.empty() && !(path.device && path.other_drive));
    } else {
      FUZZ_CHECK(!path.base.empty() && path.base[0] == '/');
      for (const std::string& part : path.parts) check_part(part);
    }
  } catch (const RunError& error) {
    resolve_error = error.number;
    FUZZ_CHECK(error.number == orbelin::kBadFileNameOrNumber ||
               error.number == orbelin::kBadFileName ||
               error.number == orbelin::kDeviceUnavailable);
  }

  // With drives mapped, no name leaves its drive's folder.
  orbelin::DriveMap drives;
  drives.map('C', "/dos/c");
  drives.map('D', "/dos/d");
  try {
    const orbelin::DosPath path = orbelin::resolve_dos_name(name, "/dos/c/bbs", drives);
    if (!path.device && !path.other_drive) {
      FUZZ_CHECK(path.base.starts_with("/dos/c") || path.base.starts_with("/dos/d"));
      for (const std::string& part : path.parts) check_part(part);
    }
  } catch (const RunError& error) {
    FUZZ_CHECK(error.number == orbelin::kBadFileNameOrNumber ||
               error.number == orbelin::kBadFileName ||
               error.number == orbelin::kDeviceUnavailable);
  }

  const std::set<int> input_refusals = {
      orbelin::kBadFileNameOrNumber, orbelin::kBadFileName,  orbelin::kDeviceUnavailable,
      orbelin::kPathNotFound,        orbelin::kFileNotFound, orbelin::kPathFileAccessError};
  const std::set<int> output_refusals = {orbelin::kBadFileNameOrNumber, orbelin::kBadFileName,
                                         orbelin::kDeviceUnavailable,   orbelin::kPathNotFound,
                                         orbelin::kPathFileAccessError, orbelin::kTooManyFiles};
  orbelin::testing::MemoryHostFiles host;
  lay_out(host);
  orbelin::Channels channels(host, 64);
  try {
    channels.open_for_input(name, 1);
    FUZZ_CHECK(resolve_error == 0);
    channels.read_line(1);  // every file of the tree holds a line
    channels.close_channel(1);
  } catch (const RunError& error) {
    FUZZ_CHECK(input_refusals.count(error.number) == 1);
    // The name's own faults come before anything is looked up.
    if (resolve_error != 0) FUZZ_CHECK(error.number == resolve_error);
  }
  try {
    channels.open_for_output(name, 1);
    FUZZ_CHECK(resolve_error == 0);
    channels.write_line(1, "written");
    channels.close_channel(1);
  } catch (const RunError& error) {
    FUZZ_CHECK(output_refusals.count(error.number) == 1);
    if (resolve_error != 0) FUZZ_CHECK(error.number == resolve_error);
  }
  return 0;
}
