// The console's Ctrl+C, Ctrl+Break and close events become a flag; Windows has no broken-pipe signal.
#include "platform/interrupts.h"

#include <windows.h>

namespace tessavon::setup::platform {
namespace {

std::atomic<std::atomic<bool>*> interrupt_flag{nullptr};

// Runs on a thread of the system's. For a close, logoff or shutdown the process ends when this returns, so it
// waits there for the installation to roll back; the system allows about five seconds for that.
BOOL WINAPI on_console_event(DWORD event) {
    std::atomic<bool>* flag = interrupt_flag.load();
    if (flag == nullptr) return FALSE;
    flag->store(true);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
    return TRUE;
}

BOOL WINAPI ignore_console_event(DWORD) {
    return TRUE;
}

}  // namespace

void cancel_on_interrupt(std::atomic<bool>& flag) {
    interrupt_flag.store(&flag);
    // Setup is a windowed program: started from a console it has none of its own, and joins its parent's to
    // hear that console's events.
    if (GetConsoleWindow() == nullptr) AttachConsole(ATTACH_PARENT_PROCESS);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void ignore_interrupts() {
    SetConsoleCtrlHandler(ignore_console_event, TRUE);
}

void ignore_broken_pipe() {}

}  // namespace tessavon::setup::platform
