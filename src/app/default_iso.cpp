// Looks for the disc image where a user unpacking setup beside it would have put it.
#include "app/default_iso.h"

#include <functional>
#include <system_error>

#include "app/setup_executable.h"

namespace tessavon::setup {

std::filesystem::path find_default_iso() {
    namespace fs = std::filesystem;
    fs::path executable_folder = setup_executable_path().parent_path();
    // The working folder is asked for only when the other two have no image: it may be gone, or unreadable.
    const std::function<fs::path()> bases[] = {[&] { return executable_folder; },
                                               [&] { return executable_folder.parent_path(); },
                                               [] { return fs::current_path(); }};
    const fs::path candidates[] = {fs::path("sources") / "iso" / "Tessavon.iso", "Tessavon.iso"};
    for (const auto& base_of : bases) {
        const fs::path base = base_of();
        for (const fs::path& relative : candidates) {
            fs::path candidate = base / relative;
            std::error_code error;
            fs::file_status status = fs::status(candidate, error);
            if (status.type() == fs::file_type::not_found) continue;
            if (error) throw fs::filesystem_error("status", candidate, error);
            if (fs::is_regular_file(status)) return fs::absolute(candidate);
        }
    }
    return {};
}

}  // namespace tessavon::setup
