// Process start on Windows: COM, the common controls and CommandLineToArgvW.
#include "platform/startup.h"

#include <objbase.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "core/text.h"

namespace tessavon::setup::platform {
namespace {

DWORD com_flags(ComThreading threading) {
    return threading == ComThreading::apartment ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
}

// UTF-16 to UTF-8, except that an unpaired surrogate becomes its three-byte generalised form, which no UTF-8
// check accepts: the argument is refused where it is read, as on Linux.
std::string argument_bytes(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p != 0; ++p) {
        std::uint32_t c = static_cast<std::uint16_t>(*p);
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint16_t>(*++p) - 0xDC00);
        }
        append_utf8(out, c);
    }
    return out;
}

}  // namespace

ComApartment::ComApartment(ComThreading threading) {
    started_ = SUCCEEDED(CoInitializeEx(nullptr, com_flags(threading)));
}

ComApartment::~ComApartment() {
    if (started_) CoUninitialize();
}

bool ComApartment::restart(ComThreading threading) {
    if (started_) CoUninitialize();
    started_ = SUCCEEDED(CoInitializeEx(nullptr, com_flags(threading)));
    return started_;
}

void register_common_controls() {
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
}

std::optional<std::vector<std::string>> process_arguments(int, char**) {
    int count = 0;
    wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (list == nullptr) return std::nullopt;
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(argument_bytes(list[i]));
    LocalFree(list);
    return arguments;
}

}  // namespace tessavon::setup::platform
