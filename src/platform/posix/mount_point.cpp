// The mount point of a folder: the highest ancestor still on the folder's device, as df(1) finds it.
#include "platform/mount_point.h"

#include <sys/stat.h>

#include <system_error>

namespace tessavon::setup::platform {

std::filesystem::path mount_point(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(folder, error).lexically_normal();
    if (error) return folder;
    if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return folder;
    const dev_t device = status.st_dev;
    while (path != path.root_path()) {
        const std::filesystem::path parent = path.parent_path();
        struct stat parent_status {};
        if (::stat(parent.c_str(), &parent_status) != 0 || parent_status.st_dev != device) break;
        path = parent;
    }
    return path;
}

}  // namespace tessavon::setup::platform
