// How many logical processors this process may run on.
#pragma once

namespace tessavon::setup::platform {

// The processors of the process's affinity (a `taskset` or a container's limit counts), at least 1.
unsigned logical_processors();

}  // namespace tessavon::setup::platform
