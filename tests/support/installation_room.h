// Whether a folder's volume has the free space every installation asks for, so that the tests which install
// skip, saying why, on a machine without it instead of failing on setup's own refusal.
#pragma once

#include <filesystem>

#include "install/destination.h"
#include "platform/free_space.h"

namespace tessavon::setup::testing_support {

inline constexpr const char* no_room_for_an_installation = "an installation needs 6 GiB free here";

inline bool has_room_for_an_installation(const std::filesystem::path& folder) {
    const auto available = platform::available_bytes(folder);
    return available && *available >= required_free_bytes;
}

}  // namespace tessavon::setup::testing_support
