// Shortcuts as shell links (.lnk) through IShellLinkW and IPersistFile; the calling thread has COM initialised.
#include "platform/shell_link.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "core/error.h"
#include "platform/win32/com_pointer.h"
#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {
namespace {

struct ShellLink {
    ComPointer<IShellLinkW> link;
    ComPointer<IPersistFile> file;
};

void open_shell_link(ShellLink& shell) {
    require(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                       shell.link.out_void())),
            "Cannot create Windows shortcut");
    require(SUCCEEDED(shell.link->QueryInterface(IID_IPersistFile, shell.file.out_void())),
            "Cannot persist Windows shortcut");
}

}  // namespace

std::string shortcut_file_name(const std::string& name) {
    return name + ".lnk";
}

std::optional<std::string> shortcut_target(const std::filesystem::path& link) {
    ShellLink shell;
    open_shell_link(shell);
    require(SUCCEEDED(shell.file->Load(link.c_str(), 0)), "Existing shortcut cannot be inspected");
    std::vector<wchar_t> target(32768);
    if (FAILED(shell.link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, SLGP_RAWPATH)))
        return std::nullopt;
    try {
        return utf8_text(long_path_of(target.data()));
    } catch (const SetupError&) {
        return std::nullopt;
    }
}

void write_shortcut(const std::filesystem::path& link, const ShortcutContent& content) {
    ShellLink shell;
    open_shell_link(shell);
    // The shell starts a shortcut's program through plain paths, its working folder as a current folder: deeper
    // paths go by their short names, and a path with none that fits makes no shortcut (Wine would save one with
    // an empty target).
    std::wstring target = plain_path_within(content.target, MAX_PATH - 1);
    std::wstring folder = plain_path_within(content.working_folder, MAX_PATH - 2);
    std::wstring icon = plain_path_within(content.icon, MAX_PATH - 1);
    std::wstring description = wide_text(content.description);
    std::vector<wchar_t> saved(32768);
    require(!target.empty() && !folder.empty() && !icon.empty() && SUCCEEDED(shell.link->SetPath(target.c_str())) &&
                SUCCEEDED(shell.link->GetPath(saved.data(), static_cast<int>(saved.size()), nullptr, SLGP_RAWPATH)) &&
                CompareStringOrdinal(saved.data(), -1, target.c_str(), -1, TRUE) == CSTR_EQUAL &&
                SUCCEEDED(shell.link->SetWorkingDirectory(folder.c_str())) &&
                SUCCEEDED(shell.link->SetDescription(description.c_str())) &&
                SUCCEEDED(shell.link->SetIconLocation(icon.c_str(), 0)) &&
                SUCCEEDED(shell.file->Save(link.c_str(), TRUE)),
            "Cannot save shortcut");
}

}  // namespace tessavon::setup::platform
