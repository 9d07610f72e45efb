// scan_log: the program's log phase alone, with a chosen number of threads, for bench/run.sh.
//
//   scan_log LOG_DIRECTORY THREADS
//
// Counts LOG_DIRECTORY\CALLERS.LOG (a DOS name, as line 1 of ORBELIN.CFG) exactly as the program
// does (THREADS 0 is the program's automatic choice, 1 the sequential scan) and prints the nineteen
// counts, one a line, in the order of ORBELIN.SOP's lines 3 to 21. Exits with the error number when
// the scan stops.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "log/event_counter.h"
#include "platform/host_files.h"
#include "platform/run_error.h"
#include "textio/channels.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: scan_log LOG_DIRECTORY THREADS\n", stderr);
    return 2;
  }
  const std::unique_ptr<orbelin::HostFiles> host = orbelin::open_host_files();
  orbelin::Channels channels(*host);
  orbelin::SiteConfig config;
  config.log_directory = argv[1];
  const auto threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  try {
    const orbelin::CallerStats stats = orbelin::scan_callers_log(config, channels, threads);
    // The order of the report and the numbers file.
    for (const float count :
         {stats.callers, stats.ansi_selections, stats.new_users, stats.password_failures,
          stats.door_runs, stats.private_messages, stats.public_messages, stats.deleted_messages,
          stats.downloads, stats.uploads, stats.bbs_list_additions, stats.sysop_comments,
          stats.chat_requests, stats.calls_300, stats.calls_1200, stats.calls_2400,
          stats.calls_9600, stats.unknown_speed_calls, stats.dos_drops}) {
      std::printf("%.0f\n", count);
    }
  } catch (const orbelin::RunError& error) {
    std::fprintf(stderr, "scan_log: error %d\n", error.number);
    return error.number;
  }
  return 0;
}
