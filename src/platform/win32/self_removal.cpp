// Windows keeps a running program's file, so cmd.exe, started detached, removes it once this process has gone.
#include "platform/self_removal.h"

#include <windows.h>

#include <string>

namespace tessavon::setup::platform {

bool remove_running_program(const std::filesystem::path& program, const std::filesystem::path& folder) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    const std::wstring cmd = std::wstring(system, length) + L"\\cmd.exe";
    // The pause lets this process end first; del retries nothing, so it waits long enough for a slow exit.
    std::wstring command = L"\"" + cmd + L"\" /d /c \"ping -n 4 127.0.0.1 >nul & del /f /q \"" + program.wstring() +
                           L"\" & rmdir \"" + folder.wstring() + L"\"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(cmd.c_str(), command.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, system, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace tessavon::setup::platform
