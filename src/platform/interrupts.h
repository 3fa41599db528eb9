// Requests from the system to stop: Ctrl-C, a closed terminal, a session shutting down; and broken pipes.
#pragma once

#include <atomic>

namespace tessavon::setup::platform {

// From now on such a request sets `flag` instead of ending the process, so the work in progress can end as a
// cancellation does; a request the process inherited as ignored stays ignored. `flag` must outlive the process's
// use of it (a static). Further requests only set the flag again.
void cancel_on_interrupt(std::atomic<bool>& flag);

// Such requests are ignored from now on: a movie worker leaves them to the setup that started it.
void ignore_interrupts();

// Writing to a pipe whose reader has gone fails as a write instead of ending the process.
void ignore_broken_pipe();

}  // namespace tessavon::setup::platform
