// Drives as udisks mounts them: /run/media/<user>/<label> (SteamOS, Fedora, Arch), /media/<user>/<label> (Debian,
// Ubuntu), and older layouts without the user folder (/run/media/mmcblk0p1, /media/usb).
#include "platform/drive_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace tessavon::setup::platform {
namespace {

// Looks up the effective user id in the password database. An id without an entry gives an empty
// string, which drive_folders() takes as "no user folder to look for".
std::string user_name() {
    struct passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "";
}

// Reports no errors: a missing or unreadable folder gives an empty list, and a failure midway
// keeps the folders found so far.
std::vector<std::filesystem::path> child_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> children;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from `error`, which ends the loop, so an entry that cannot be examined is
        // merely skipped.
        std::error_code status_error;
        if (it->is_directory(status_error)) children.push_back(it->path());
    }
    std::sort(children.begin(), children.end());
    return children;
}

}  // namespace

std::vector<std::filesystem::path> drive_folders() {
    const std::string user = user_name();
    std::vector<std::filesystem::path> drives;
    for (const char* mounts : {"/run/media", "/media"}) {
        for (const std::filesystem::path& child : child_folders(mounts)) {
            // For user "deck", /run/media/deck is opened and its subfolders are the drives, while
            // /run/media/mmcblk0p1 is itself a drive.
            if (!user.empty() && child.filename() == user) {
                for (const std::filesystem::path& drive : child_folders(child)) drives.push_back(drive);
            } else {
                drives.push_back(child);
            }
        }
    }
    return drives;
}

}  // namespace tessavon::setup::platform
