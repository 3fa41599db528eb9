// Folder entries through the standard library, which reads folders of any depth here. The kind of each entry comes
// with the listing on most file systems, so a large folder costs no look at each file.
#include "platform/folder_listing.h"

namespace tessavon::setup::platform {

std::vector<FolderEntry> folder_entries(const std::filesystem::path& folder, std::error_code& error) {
    std::vector<FolderEntry> entries;
    error.clear();
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        const bool link = it->is_symlink(kind);
        const bool folder = !link && !kind && it->is_directory(kind);
        if (kind) {
            error = kind;
            break;
        }
        entries.push_back({it->path(), folder, link});
    }
    if (error) entries.clear();
    return entries;
}

}  // namespace tessavon::setup::platform
