// Running programs from a Tool Help snapshot of the process list.
#include "platform/running_programs.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cwctype>
#include <string>

namespace tessavon::setup::platform {
namespace {

std::wstring lowered(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

}  // namespace

bool program_running(const std::string& name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    const std::wstring wanted = lowered(std::wstring(name.begin(), name.end()) + L".exe");
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        found = lowered(entry.szExeFile) == wanted;
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace tessavon::setup::platform
