// Destination rules: the folder the user chose must be a sensible, separate place for the game.
#include "install/destination.h"

#include <mutex>
#include <system_error>

#include "core/error.h"
#include "core/installed_path.h"
#include "core/text.h"
#include "platform/executable_path.h"
#include "platform/free_space.h"
#include "platform/known_folders.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

// Decides whether a chosen folder may receive an installation, offers a default one, and checks
// the space on its volume. Validation works on an absolute, normalized path and returns that form
// for later steps. The space query can be replaced at run time, so the mutex guards each access to
// it.
std::mutex free_space_mutex;
FreeSpaceQuery free_space_query;

// Used for comparison only; the path returned to the caller keeps its original case.
std::u16string folded(const fs::path& component) {
    return lower_code_units(utf8_to_utf16(path_to_utf8(component)));
}

fs::path absolute_normal(const fs::path& path) {
    fs::path result = fs::absolute(path).lexically_normal();
    // "/games/tessavon/" names the same folder as "/games/tessavon"; keep the form without the empty last part.
    if (!result.has_filename() && result != result.root_path()) result = result.parent_path();
    return result;
}

// Whole components compared after lowering, so "Games" contains "games/iso/x.iso" but "Games2" is apart.
bool contains(const fs::path& folder, const fs::path& file) {
    auto f = folder.begin();
    auto i = file.begin();
    for (; f != folder.end(); ++f, ++i) {
        // A file path that runs out first lies above the folder, so it is not contained. Equal
        // paths count as contained.
        if (i == file.end()) return false;
        if (folded(*f) != folded(*i)) return false;
    }
    return true;
}

}  // namespace

fs::path validate_destination(const fs::path& destination, const InstallOptions& options) {
    require(!destination.empty(), "Choose an installation folder");
    fs::path folder = absolute_normal(destination);
    require(folder != folder.root_path(), "Choose a game folder rather than a drive root");

    for (fs::path p = folder; !p.empty();) {
        require(!is_reparse_point(p), "Choose a folder without symbolic links or junctions");
        require(folded(p.filename()) != u"sources", "The sources folder is read-only");
        p = p == p.root_path() ? fs::path() : p.parent_path();
    }

    if (!options.iso_path.empty()) {
        fs::path image = fs::absolute(options.iso_path).lexically_normal();
        // Also where the image really is: through a link it may lie in the folder under another name.
        std::error_code error;
        fs::path real_image = fs::weakly_canonical(image, error);
        require(!contains(folder, image) && (error || !contains(folder, real_image)),
                "Choose an installation folder that does not contain the source ISO");
    }
    require(!(fs::exists(folder / "sources") && fs::exists(folder / "project")),
            "Choose a separate game folder rather than the project root");
    require(!fs::exists(folder) || fs::is_directory(folder), "The installation folder is already a file");
    return folder;
}

fs::path default_destination(Platform platform) {
    if (platform == Platform::steamdeck && host_platform == Platform::steamdeck) {
        // Installed on this device, where the Deck's game launchers put games, and apart from setup's own folder.
        auto home = platform::home_folder();
        require(home.has_value(), "Cannot locate the user Games folder");
        return *home / "Games/Tessavon";
    }
    if (platform == Platform::steamdeck) return platform::executable_path().parent_path() / "Steamdeck";
    auto data = platform::local_app_data_folder();
    require(data.has_value(), "Cannot locate the user Programs folder");
    return *data / "Programs" / "Tessavon";
}

void check_free_space(const fs::path& folder) {
    fs::path volume = folder;
    // The destination may not exist yet, so the query gets its nearest existing ancestor: for
    // "/games/new/x" with only "/games" present, that is "/games".
    while (!fs::exists(volume) && volume.has_parent_path() && volume.parent_path() != volume) {
        volume = volume.parent_path();
    }
    FreeSpaceQuery query;
    {
        // The query is copied under the lock and called after its release, so a slow query does
        // not block a thread that is setting another one.
        std::lock_guard lock(free_space_mutex);
        query = free_space_query;
    }
    std::optional<std::uint64_t> available = query ? query(volume) : platform::available_bytes(volume);
    require(available.has_value() && *available >= required_free_bytes, "Setup requires at least 6 GiB of free space");
}

void set_free_space_query(FreeSpaceQuery query) {
    std::lock_guard lock(free_space_mutex);
    free_space_query = std::move(query);
}

}  // namespace tessavon::setup
