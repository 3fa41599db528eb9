// The calling thread's share of the processors beside the process's other threads.
#pragma once

namespace tessavon::setup::platform {

// The calling thread gives way to the process's other threads where they compete for processors, for the rest of
// its life: for work that only reads ahead of what they do. A hint; nothing fails when it cannot be given.
void lower_this_thread_priority();

}  // namespace tessavon::setup::platform
