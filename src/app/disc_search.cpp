// The search for a disc image by its content: names vary ("Tessavon (USA).iso"), the disc's identity does not.
#include "app/disc_search.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "app/default_iso.h"
#include "app/setup_executable.h"
#include "core/text.h"
#include "disc/disc.h"
#include "platform/drive_folders.h"
#include "platform/folder_listing.h"
#include "platform/known_folders.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

std::string lowered(const fs::path& name) {
    std::string text = path_in_message(name);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// One spelling per place, so a folder reached twice (the working folder is setup's) is read once.
fs::path identity(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? fs::absolute(path, error).lexically_normal() : canonical;
}

// The images directly in a folder, by name; symbolic links to files count, folders named "x.iso" do not.
std::vector<fs::path> images_in(const fs::path& folder) {
    std::error_code error;
    std::vector<platform::FolderEntry> entries = platform::folder_entries(folder, error);
    std::vector<fs::path> images;
    if (error) return images;
    for (const platform::FolderEntry& entry : entries) {
        if (entry.is_folder || !lowered(entry.path.filename()).ends_with(".iso")) continue;
        std::error_code status_error;
        if (fs::is_regular_file(fs::status(entry.path, status_error))) images.push_back(entry.path);
    }
    std::sort(images.begin(), images.end());
    return images;
}

}  // namespace

std::vector<fs::path> disc_search_folders() {
    std::vector<fs::path> folders;
    auto add = [&](const std::optional<fs::path>& folder) {
        if (folder && !folder->empty()) folders.push_back(*folder);
    };
    try {
        const fs::path executable_folder = setup_executable_path().parent_path();
        add(executable_folder);
        add(executable_folder.parent_path());
    } catch (const std::exception&) {
        // Setup's own folder is unknown: the other places remain.
    }
    std::error_code error;
    const fs::path working = fs::current_path(error);
    if (!error) add(working);
    add(platform::downloads_folder());
    add(platform::desktop_folder());
    add(platform::home_folder());
    for (const fs::path& drive : platform::drive_folders()) add(drive);
    return folders;
}

fs::path find_supported_disc(const std::vector<fs::path>& folders,
                             const std::function<void(const fs::path&)>& check) {
    std::vector<fs::path> seen_folders;
    std::vector<fs::path> candidates;
    for (const fs::path& folder : folders) {
        const fs::path place = identity(folder);
        if (std::find(seen_folders.begin(), seen_folders.end(), place) != seen_folders.end()) continue;
        seen_folders.push_back(place);
        // "Tessavon ..." first: in a full Downloads folder the limit must not leave it out.
        std::vector<fs::path> images = images_in(folder);
        std::stable_partition(images.begin(), images.end(), [](const fs::path& image) {
            return lowered(image.filename()).find("tessavon") != std::string::npos;
        });
        candidates.insert(candidates.end(), images.begin(), images.end());
    }
    std::vector<fs::path> checked;
    for (const fs::path& image : candidates) {
        if (checked.size() == max_disc_candidates) break;
        const fs::path file = identity(image);
        if (std::find(checked.begin(), checked.end(), file) != checked.end()) continue;
        checked.push_back(file);
        try {
            check(image);
            std::error_code error;
            const fs::path absolute = fs::absolute(image, error);
            return error ? image : absolute;
        } catch (const std::exception&) {
            // Another game, a broken copy or an unreadable file: the next one.
        }
    }
    return {};
}

fs::path propose_disc_image(const std::string& expected_elf_sha256) {
    fs::path image = find_default_iso();
    if (!image.empty()) return image;
    return find_supported_disc(disc_search_folders(), [&](const fs::path& candidate) {
        Disc disc(candidate, expected_elf_sha256);
    });
}

}  // namespace tessavon::setup
