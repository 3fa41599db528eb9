// Logical processors of the process's affinity mask on Linux.
#include "platform/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace tessavon::setup::platform {

unsigned logical_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tessavon::setup::platform
