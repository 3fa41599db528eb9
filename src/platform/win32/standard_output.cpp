// Standard output through the process's standard output handle, written until every byte is out.
#include "platform/standard_output.h"

#include <windows.h>

namespace tessavon::setup::platform {

void write_standard_output(std::string_view bytes) {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    while (!bytes.empty()) {
        DWORD written = 0;
        DWORD piece = bytes.size() > 65536 ? 65536 : static_cast<DWORD>(bytes.size());
        if (!WriteFile(handle, bytes.data(), piece, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

}  // namespace tessavon::setup::platform
