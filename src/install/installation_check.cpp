// The check of an existing installation against its ownership manifests, file by file, on several threads.
#include "install/installation_check.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "core/files.h"
#include "core/installed_path.h"
#include "core/json.h"
#include "core/sha256.h"
#include "install/installed_files.h"
#include "install/transaction_journal.h"
#include "platform/processors.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

// Compares an installed folder with the sizes and digests its manifests record. check_installation
// first decides whether the folder counts as installed, then gathers one flat list through
// add_listed, with a shared set dropping repeats. states_of spreads that list over threads, each
// calling state_of for one file at a time, and returns the states by list index, from which the
// changed and missing paths are collected.
enum class FileState { intact, changed, missing };

struct Listed {
    std::string shown;  // relative to the installation folder, with "/"
    fs::path file;
    std::uint64_t bytes = 0;
    std::string sha256;
};

bool is_plain_file(const fs::path& path) {
    std::error_code error;
    // The status is that of the path itself, so a link is not plain even when it points to a
    // regular file. A failed look also gives false.
    return fs::is_regular_file(fs::symlink_status(path, error));
}

// The entries of one manifest list ("files" or "assets") below `base`, shown with `prefix`; a path listed twice
// is checked once.
void add_listed(const Json& list, const fs::path& base, const std::string& prefix, std::set<std::string>& seen,
                std::vector<Listed>& listed) {
    for (const Json& entry : list) {
        const std::string path = entry.at("path").get<std::string>();
        // The prefix is part of the key, so the same relative path in both lists still counts as
        // two files.
        if (!seen.insert(prefix + path).second) continue;
        listed.push_back(Listed{prefix + path, installed_path(base, path), entry.at("bytes").get<std::uint64_t>(),
                                entry.at("sha256").get<std::string>()});
    }
}

FileState state_of(const Listed& listed) {
    std::error_code error;
    const fs::file_status status = fs::status(listed.file, error);
    // A missing file may also set the error, but that is a result here; other errors mean the
    // state is unknown and end the check.
    if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("status", listed.file, error);
    if (status.type() == fs::file_type::not_found) return FileState::missing;
    if (!fs::is_regular_file(status)) return FileState::changed;
    // The size is compared first, so a file of another length is never hashed.
    if (fs::file_size(listed.file) != listed.bytes) return FileState::changed;
    return hash_file(listed.file) == listed.sha256 ? FileState::intact : FileState::changed;
}

// Every listed file's state; the first failure (a cancellation included) stops the others and is thrown.
std::vector<FileState> states_of(const std::vector<Listed>& listed, const Report& report) {
    std::vector<FileState> states(listed.size(), FileState::intact);
    std::uint64_t total = 0;
    for (const Listed& file : listed) total += file.bytes + 1;  // an empty file is still a step
    std::atomic<std::uint64_t> done{0};
    std::atomic<int> reported{-1};
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    auto work = [&] {
        // Taking the next index is atomic, so each file goes to one thread, which alone writes
        // that slot of states.
        for (std::size_t index = next++; index < listed.size() && !stop; index = next++) {
            try {
                report.check_cancel();
                states[index] = state_of(listed[index]);
                const std::uint64_t read = done += listed[index].bytes + 1;
                // With an empty file and one of 98 bytes the total is 1 + 99 = 100, so finishing
                // the empty one first gives 1 percent.
                const int share = static_cast<int>(read * 100 / std::max<std::uint64_t>(total, 1));
                int last = reported.load();
                // A failed exchange reloads last. The loop ends either with this thread having
                // raised the share, last still being the older value, or with another thread
                // having reached at least as much, in which case nothing is reported.
                while (share > last && !reported.compare_exchange_weak(last, share)) {
                }
                if (share > last && report.callback) report.callback(u"Check the installed game", share);
            } catch (...) {
                std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
                // The other threads finish the file they are on and take no more.
                stop = true;
            }
        }
    };
    const unsigned threads = static_cast<unsigned>(
        std::min<std::size_t>({platform::logical_processors(), 8, std::max<std::size_t>(listed.size(), 1)}));
    {
        std::vector<std::jthread> workers;
        // Counts from 1 because the calling thread does a share of the work itself.
        for (unsigned i = 1; i < threads; ++i) workers.emplace_back(work);
        work();
    }
    // The block above has joined the workers by now, so failure and states can be read without a
    // lock. Slots never reached still say intact, which is why a failure must not return them.
    if (failure) std::rethrow_exception(failure);
    return states;
}

}  // namespace

InstallationCheck check_installation(const fs::path& folder, Platform platform, const Report& report) {
    InstallationCheck check;
    const fs::path metadata_path = folder / installation_metadata_name;
    if (!is_plain_file(metadata_path) || path_exists(folder / journal_file_name)) return check;
    const Json metadata = read_json_file(metadata_path);
    if (!metadata.is_object() || !metadata.contains("product") || metadata["product"] != "TessavonNative" ||
        !metadata.contains("format") || metadata["format"] != 1)
        return check;
    // Metadata without a platform counts as Windows.
    const Json recorded_platform = metadata.contains("platform") ? metadata["platform"] : Json("windows");
    if (recorded_platform != platform_name(platform)) return check;
    check.installed = true;

    std::set<std::string> seen;
    std::vector<Listed> listed;
    // The program files come first and the data assets after them, which fixes the order of the
    // results.
    add_listed(metadata.at("files"), folder, "", seen, listed);
    const fs::path data_folder = folder / data_folder_name;
    if (is_plain_file(data_folder / data_manifest_name)) {
        const Json manifest = read_json_file(data_folder / data_manifest_name);
        if (manifest.is_object() && manifest.contains("layout_version") &&
            manifest["layout_version"] == installed_layout_version && manifest.contains("game") &&
            manifest["game"] == installed_game) {
            add_listed(manifest.at("assets"), data_folder, std::string(data_folder_name) + "/", seen, listed);
        }
    }

    const std::vector<FileState> states = states_of(listed, report);
    // Walks by list index, so the order does not depend on which thread finished first.
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (states[i] == FileState::changed) check.changed.push_back(listed[i].shown);
        if (states[i] == FileState::missing) check.missing.push_back(listed[i].shown);
    }
    return check;
}

}  // namespace tessavon::setup
