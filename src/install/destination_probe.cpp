// The write probe of a destination: make what is missing, write, and take it all away again.
#include "install/destination_probe.h"

#include <system_error>
#include <vector>

#include "core/error.h"
#include "platform/guid.h"
#include "platform/probe_file.h"
#include "platform/system_error_text.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

std::string error_text(const std::error_code& error) {
    std::string text =
        error.category() == std::system_category() ? platform::system_error_text(error.value()) : error.message();
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

[[noreturn]] void cannot_write(const std::error_code& error) {
    throw SetupError("Setup cannot write to this folder: " + error_text(error) + ". Choose another folder.");
}

// The folders made by the probe, removed again (deepest first) however the probe ends.
class MadeFolders {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders() {
        for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
            std::error_code ignored;
            fs::remove(*folder, ignored);
        }
    }

    void make(const fs::path& folder) {
        std::error_code error;
        if (!fs::create_directory(folder, error)) {
            if (!error) error = std::make_error_code(std::errc::file_exists);
            cannot_write(error);
        }
        made_.push_back(folder);
    }

private:
    std::vector<fs::path> made_;
};

// The folder and its ancestors that do not exist yet, outermost first.
std::vector<fs::path> missing_folders(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty();) {
        std::error_code error;
        const fs::file_status status = fs::status(p, error);
        if (status.type() != fs::file_type::not_found) {
            if (error) cannot_write(error);
            break;
        }
        missing.insert(missing.begin(), p);
        fs::path parent = p.parent_path();
        p = parent == p ? fs::path() : parent;
    }
    return missing;
}

std::string probe_name() {
    std::string guid = platform::random_guid_text();
    return ".tessavon-setup-probe-" + guid.substr(1, guid.size() - 2);
}

}  // namespace

void probe_destination(const fs::path& folder) {
    MadeFolders made;
    for (const fs::path& missing : missing_folders(folder)) made.make(missing);
    // A name nobody else uses; should one exist all the same, the next one is taken.
    for (int attempt = 0;; ++attempt) {
        const std::error_code error = platform::write_probe_file(folder / probe_name());
        if (!error) return;
        if (!platform::is_exists_error(error) || attempt == 2) cannot_write(error);
    }
}

}  // namespace tessavon::setup
