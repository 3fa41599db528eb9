// Thread priorities through SetThreadPriority.
#include "platform/thread_priority.h"

#include <windows.h>

namespace tessavon::setup::platform {

void lower_this_thread_priority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace tessavon::setup::platform
