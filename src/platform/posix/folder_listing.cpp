// Folder entries through the standard library, which reads folders of any depth here.
#include "platform/folder_listing.h"

namespace tessavon::setup::platform {

std::vector<FolderEntry> folder_entries(const std::filesystem::path& folder, std::error_code& error) {
    std::vector<FolderEntry> entries;
    error.clear();
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back({it->path(), it->symlink_status().type() == std::filesystem::file_type::directory});
    }
    if (error) entries.clear();
    return entries;
}

}  // namespace tessavon::setup::platform
