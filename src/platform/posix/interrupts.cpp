// SIGINT, SIGTERM and SIGHUP become a flag; SIGPIPE is ignored.
#include "platform/interrupts.h"

#include <signal.h>

namespace tessavon::setup::platform {
namespace {

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

// A lock-free atomic store is safe in a signal handler.
std::atomic<std::atomic<bool>*> interrupt_flag{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::atomic<bool>*>::is_always_lock_free);

void set_interrupt_flag(int) {
    if (std::atomic<bool>* flag = interrupt_flag.load()) flag->store(true);
}

bool inherited_as_ignored(int signal) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

void set_handler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // every interrupted call goes on; the flag is polled where it matters
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void cancel_on_interrupt(std::atomic<bool>& flag) {
    interrupt_flag.store(&flag);
    for (int signal : interrupt_signals) {
        if (!inherited_as_ignored(signal)) set_handler(signal, set_interrupt_flag);
    }
}

void ignore_interrupts() {
    for (int signal : interrupt_signals) set_handler(signal, SIG_IGN);
}

void ignore_broken_pipe() {
    set_handler(SIGPIPE, SIG_IGN);
}

}  // namespace tessavon::setup::platform
