// Reparse points through the file attributes, which mark links, junctions and every other kind alike.
#include "platform/reparse_point.h"

#include <windows.h>

#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {

bool is_reparse_point(const std::filesystem::path& path) {
    DWORD attributes = GetFileAttributesW(extended_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace tessavon::setup::platform
