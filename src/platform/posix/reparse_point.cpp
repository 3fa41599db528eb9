// Reparse points on Linux are symbolic links, seen through lstat(2).
#include "platform/reparse_point.h"

#include <sys/stat.h>

namespace tessavon::setup::platform {

bool is_reparse_point(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace tessavon::setup::platform
