// orbelin: reads the BBS's callers log named by ORBELIN.CFG in the current directory and writes
// ORBELIN.BBS, ORBELIN.SOP and the two bulletins. It takes no arguments and asks nothing.
#include <new>

#include "app/failure_stop.h"
#include "app/run_sequence.h"
#include "platform/host_files.h"
#include "platform/run_lock.h"
#include "platform/signals.h"
#include "platform/terminal.h"

int main() {
  using namespace orbelin;
  install_signal_handlers();
  Terminal& terminal = posix_terminal();
  // Keys typed while the panel is drawn must not land on it.
  terminal.set_echo(false);
  Console console(terminal);
  Channels channels(posix_host_files());
  int status = 0;
  RunLock lock;  // held from before the first file is touched to the end, failure stop included
  try {
    lock = hold_run_lock();
    run_sequence(console, channels);
  } catch (const RunError& error) {
    status = failure_stop(error, console, channels, terminal);
  } catch (const std::bad_alloc&) {
    const RunError out_of_memory(kOutOfStringSpace, Location::current(), "", "out of memory");
    status = failure_stop(out_of_memory, console, channels, terminal);
  }
  console.hand_back_terminal();
  terminal.set_echo(true);
  return status;
}
