// The running executable, from the module file name of the process.
#include "platform/executable_path.h"

#include <windows.h>

#include <vector>

#include "core/error.h"

namespace tessavon::setup::platform {

std::filesystem::path executable_path() {
    static constexpr DWORD capacity = 32768;
    std::vector<wchar_t> buffer(capacity);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), capacity);
    require(length > 0 && length < capacity, "Cannot locate setup executable");
    return std::filesystem::path(std::wstring(buffer.data(), length));
}

}  // namespace tessavon::setup::platform
