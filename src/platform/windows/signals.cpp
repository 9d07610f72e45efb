// The ending "signals" of a Windows console program: Ctrl-C, Ctrl-Break, the console window
// closed, the user logging off, the machine shutting down. Windows calls the handler on a thread
// of its own; holding them back is holding a lock that the handler takes first, so that it waits
// for the step under way to finish, and the process then ends with STATUS_CONTROL_C_EXIT, as a
// console program ended by Ctrl-C does.
#include <windows.h>

#include "platform/signals.h"

namespace orbelin {

namespace {

// Recursive, so that holds nest on one thread; made before main runs.
struct HoldLock {
  HoldLock() { ::InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};
HoldLock hold_lock;

BOOL WINAPI stop_at_console_event(DWORD) {
  ::EnterCriticalSection(&hold_lock.section);
  remove_temporaries_at_signal();
  hand_back_terminal_at_signal();
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void install_signal_handlers() { ::SetConsoleCtrlHandler(stop_at_console_event, TRUE); }

EndingSignalsHeld::EndingSignalsHeld() noexcept { ::EnterCriticalSection(&hold_lock.section); }

EndingSignalsHeld::~EndingSignalsHeld() { ::LeaveCriticalSection(&hold_lock.section); }

}  // namespace orbelin
