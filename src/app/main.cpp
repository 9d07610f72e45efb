// orbelin: reads the BBS's callers log named by ORBELIN.CFG in the current directory and writes
// ORBELIN.BBS, ORBELIN.SOP and the two bulletins. It takes no arguments and asks nothing.
#include "app/failure_stop.h"
#include "app/run_sequence.h"
#include "platform/host_files.h"
#include "platform/terminal.h"

int main() {
  using namespace orbelin;
  Terminal& terminal = posix_terminal();
  Console console(terminal);
  Channels channels(posix_host_files());
  try {
    run_sequence(console, channels);
  } catch (const RunError& error) {
    return failure_stop(error, console, channels, terminal);
  }
  return 0;
}
