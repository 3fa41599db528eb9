// Exclusive creation with CreateFileW CREATE_NEW; the handle travels as a C runtime descriptor.
#include "platform/lock_file.h"

#include <io.h>
#include <windows.h>

#include <fcntl.h>

#include "core/error.h"
#include "core/text.h"
#include "platform/system_error_text.h"
#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {

int create_exclusive_file(const std::filesystem::path& path, const std::string& exists_message) {
    // Shared with no one: while setup runs nobody can delete the lock either, which would let a second setup in
    // (the name of a file deleted while open goes at once on current Windows).
    HANDLE handle =
        CreateFileW(extended_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        require(code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS, exists_message);
        throw SetupError("Cannot create " + path_in_message(path) + ": " + system_error_text(static_cast<int>(code)));
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY);
    if (descriptor < 0) {
        CloseHandle(handle);
        throw SetupError("Cannot create " + path_in_message(path) + ": " + system_error_text(ERROR_TOO_MANY_OPEN_FILES));
    }
    return descriptor;
}

void close_file(int handle) {
    _close(handle);
}

}  // namespace tessavon::setup::platform
