// Free space from GetDiskFreeSpaceExW: the bytes available to the calling user, quotas included.
#include "platform/free_space.h"

#include <windows.h>

#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {

std::optional<std::uint64_t> available_bytes(const std::filesystem::path& path) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(extended_path(path).c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace tessavon::setup::platform
