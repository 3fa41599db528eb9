// Looks for the disc image where a user unpacking setup beside it would have put it.
#include "app/default_iso.h"

#include <system_error>

#include "app/setup_executable.h"

namespace tessavon::setup {

// Searches the executable's folder, then its parent, then the current directory, trying the
// sources/iso path before the plain name in each. The first regular file is returned as an
// absolute path; an empty path means none was found.
std::filesystem::path find_default_iso() {
    namespace fs = std::filesystem;
    fs::path executable_folder = setup_executable_path().parent_path();
    const fs::path bases[] = {executable_folder, executable_folder.parent_path(), fs::current_path()};
    const fs::path candidates[] = {"sources/iso/Tessavon.iso", "Tessavon.iso"};
    for (const fs::path& base : bases) {
        for (const fs::path& relative : candidates) {
            fs::path candidate = base / relative;
            std::error_code error;
            fs::file_status status = fs::status(candidate, error);
            // Tested before the error code, because a missing file may set that as well and should
            // only move the search on.
            if (status.type() == fs::file_type::not_found) continue;
            if (error) throw fs::filesystem_error("status", candidate, error);
            if (fs::is_regular_file(status)) return fs::absolute(candidate);
        }
    }
    return {};
}

}  // namespace tessavon::setup
