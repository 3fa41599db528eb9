// Installed files and their ownership: a file is changed only when it is ours and unchanged, or already identical.
#include "install/installed_files.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/sha256.h"
#include "core/text.h"
#include "install/transaction_journal.h"
#include "platform/folder_listing.h"
#include "platform/processors.h"
#include "platform/thread_priority.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

// Compares a folder's existing files with the digests recorded by the previous installation, and
// decides from this which may be replaced, kept or moved aside. The checks load the old records
// into maps, the install steps collect the new ones, and the difference between the two yields the
// obsolete files. File writes and moves go through the attached transaction, which must be set
// before the first of them. Content that matches neither the new digest nor the recorded one stops
// the installation.
constexpr const char* windows_prefix = "program/windows/";
constexpr const char* linux_prefix = "program/linux/";

// refuse_links_in_tree for a large folder, its folders read and their entries checked on several threads. Any
// finding sends the folder through refuse_links_in_tree itself, so that the failure reported is the one its order
// meets first. Returns whether a backup of an earlier run may stand in it.
bool refuse_links_in_large_tree(const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (status.type() == fs::file_type::not_found) return false;
    if (error || is_reparse_point(folder)) {
        refuse_links_in_tree(folder);
        return true;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<fs::path> unread{folder};
    unsigned busy = 0;
    std::atomic<bool> found{false};
    std::atomic<bool> backups{false};
    auto walk = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return !unread.empty() || busy == 0 || found; });
            if (found || unread.empty()) break;
            const fs::path current = std::move(unread.back());
            unread.pop_back();
            ++busy;
            lock.unlock();
            std::vector<fs::path> folders;
            std::error_code listing;
            for (platform::FolderEntry& entry : platform::folder_entries(current, listing)) {
                if (entry.is_link) found = true;
                if (may_name_a_backup(entry.path)) backups = true;
                if (entry.is_folder) folders.push_back(std::move(entry.path));
            }
            if (listing) found = true;
            lock.lock();
            --busy;
            for (fs::path& path : folders) unread.push_back(std::move(path));
            changed.notify_all();
        }
        changed.notify_all();
    };
    {
        std::vector<std::jthread> workers;
        for (unsigned i = 1; i < std::min(platform::logical_processors(), 8U); ++i) workers.emplace_back(walk);
        walk();
    }
    if (found) refuse_links_in_tree(folder);
    return found || backups;
}

// The status with links followed; a missing path is "not found", any other failure is the file-system error.
fs::file_status followed_status(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("status", path, error);
    return status;
}

// A listed file that is still exactly what setup wrote there.
bool is_unchanged(const fs::path& target, const Json& digest) {
    std::error_code error;
    // A link is not a regular file here, even when it points to one with the right content, so it
    // never counts as unchanged.
    if (!fs::is_regular_file(fs::symlink_status(target, error))) return false;
    // The type is tested first, so a record without a digest gives false and the file is left
    // alone by the cleanup steps.
    return digest.is_string() && hash_file(target) == digest.get<std::string>();
}

// A Linux program or script: the runtime executable, its launcher, any helper the package carries.
bool is_program_image(ByteView content) {
    // Taking at most four bytes keeps empty and very short files from being read past their end.
    const std::string start = fixed_string(content, 0, std::min<std::uint64_t>(content.size(), 4));
    return start.starts_with("#!") || start == "\177ELF";
}

// A written file starts with the mode the process creates files with; where it may be read it may now be run,
// so the portable folder's launcher works without a chmod.
void make_executable(const fs::path& target) {
    // Run permission follows read permission for each class: mode 0644 becomes 0755, and 0600
    // becomes 0700. Adding the bits leaves the existing ones untouched.
    const fs::perms perms = fs::status(target).permissions();
    fs::perms run = fs::perms::none;
    if ((perms & fs::perms::owner_read) != fs::perms::none) run |= fs::perms::owner_exec;
    if ((perms & fs::perms::group_read) != fs::perms::none) run |= fs::perms::group_exec;
    if ((perms & fs::perms::others_read) != fs::perms::none) run |= fs::perms::others_exec;
    fs::permissions(target, run, fs::perm_options::add);
}

// A program file listed in "installation.json" may be deleted at commit when it is obsolete; setup's own files and
// everything under "data" have other owners, so a list naming one of them is not a manifest we wrote.
bool is_program_file_path(const std::string& path) {
    std::string first = path.substr(0, path.find('/'));
    for (char& c : first) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // one folder on Windows
    }
    return first != data_folder_name && first != installation_metadata_name && first != ".tessavon-setup.lock" &&
           first != journal_file_name;
}

// Applied to every record, so the data manifest never carries these two keys. Erasing an absent
// key does nothing.
void strip_picture_size(Json& asset) {
    asset.erase("width");
    asset.erase("height");
}

}  // namespace

InstalledFiles::InstalledFiles(const SetupPackage& package, const InstallOptions& options, const fs::path& folder,
                               const Report& report, FileDigests* digests)
    : package_(package),
      options_(options),
      report_(report),
      folder_(folder),
      data_folder_(folder / data_folder_name),
      own_digests_(digests == nullptr ? std::make_unique<FileDigests>() : nullptr),
      digests_(digests == nullptr ? own_digests_.get() : digests) {
    if (options.repair) repair_.emplace(folder_, std::chrono::system_clock::now());
}

bool InstalledFiles::keep_if_changed(const fs::path& target, const Json& listed_digest) {
    if (!repair_) return false;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(target, error))) return false;
    if (listed_digest.is_string() && digests_->of(target) == listed_digest.get<std::string>()) return false;
    repair_->keep(transaction(), target);
    return true;
}

void InstalledFiles::check_existing_metadata() {
    fs::path metadata_path = folder_ / installation_metadata_name;
    Json metadata;
    if (path_exists(metadata_path)) {
        require(!is_reparse_point(metadata_path), "Installation metadata is a symbolic link or junction");
        metadata = read_json_file(metadata_path);
        require(metadata.at("product") == "TessavonNative" && metadata.at("format") == 1,
                "Unrecognized installation metadata");
        Json platform = metadata.contains("platform") ? metadata.at("platform") : Json("windows");
        require(platform == platform_name(options_.platform),
                "This folder belongs to another platform. Choose a separate destination folder.");
    }

    const char* own_prefix = options_.platform == Platform::steamdeck ? linux_prefix : windows_prefix;
    bool has_runtime = false;
    for (const PackageMember& member : package_.members())
        has_runtime = has_runtime || member.path.starts_with(own_prefix);
    require(has_runtime, "The selected runtime is missing from this installer");

    const char* other_executable = options_.platform == Platform::steamdeck ? "tessavon.exe" : "tessavon";
    require(!path_exists(folder_ / other_executable),
            "This folder contains the other platform's executable. Choose a separate destination folder.");

    if (metadata.is_object()) {
        for (const Json& file : metadata.at("files")) {
            std::string path = file.at("path").get<std::string>();
            require(is_program_file_path(safe_installed_path(path).generic_string()),
                    "Unrecognized installation metadata");
            previous_files_.emplace(std::move(path), file.at("sha256").get<std::string>());
        }
    }
}

void InstalledFiles::check_program_files() const {
    for (const PackageMember& member : package_.members()) {
        std::optional<std::string> name = installed_name(member.path, options_.platform);
        if (!name) continue;
        fs::path target = installed_path(folder_, *name);
        fs::file_status status = followed_status(target);
        if (!fs::exists(status)) continue;
        require(fs::is_regular_file(status), "A program filename is already a directory");
        std::string current = hash_file(target);
        if (current == member.sha256) continue;
        auto previous = previous_files_.find(*name);
        // A repair replaces an owned file the player changed, once it has kept it.
        require(previous != previous_files_.end() && (previous->second == current || repair_),
                "A modified or unowned program file would be overwritten: " + *name);
    }
}

namespace {

// A file to hash ahead: a manifest path below the data folder, or a path of its own.
struct AheadFile {
    std::string listed;
    fs::path path;
    std::uint64_t bytes = 0;
};

// The text after `at` once spaces and line ends are passed.
std::size_t skip_space(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) ++at;
    return at;
}

// Where the value of the next `"<key>":` from `at` on starts, or npos.
std::size_t value_after_key(std::string_view text, std::string_view quoted_key, std::size_t at, std::size_t end) {
    while ((at = text.find(quoted_key, at)) != std::string_view::npos && at < end) {
        const std::size_t colon = skip_space(text, at + quoted_key.size());
        at += quoted_key.size();
        if (colon < text.size() && text[colon] == ':') return skip_space(text, colon + 1);
    }
    return std::string_view::npos;
}

// The files a manifest's text names, each "path" with the "bytes" that follows it in the same record, found by a
// look at the text while the document is still being parsed. Only a guess of what to read ahead: a path with
// escapes is left out, and whatever is read counts only by the rules of FileDigests.
std::vector<AheadFile> listed_in_text(std::string_view text) {
    std::vector<AheadFile> files;
    std::size_t at = 0;
    while ((at = value_after_key(text, "\"path\"", at, text.size())) != std::string_view::npos) {
        if (text[at] != '"') continue;
        const std::size_t close = text.find('"', at + 1);
        if (close == std::string_view::npos) break;
        const std::string_view path = text.substr(at + 1, close - at - 1);
        at = close + 1;
        const std::size_t next_path = text.find("\"path\"", at);
        std::size_t bytes_at = value_after_key(text, "\"bytes\"", at, next_path);
        if (path.find('\\') != std::string_view::npos || bytes_at >= next_path) continue;
        std::uint64_t bytes = 0;
        const char* digits = text.data() + bytes_at;
        if (std::from_chars(digits, text.data() + text.size(), bytes).ptr == digits) continue;
        files.push_back({std::string(path), {}, bytes});
    }
    return files;
}

// The files the manifest's text names and the extra files, largest first, so that the threads end together.
std::vector<AheadFile> files_to_hash(std::string_view manifest_text, std::vector<fs::path> extra) {
    std::vector<AheadFile> files = listed_in_text(manifest_text);
    for (fs::path& path : extra) {
        std::error_code error;
        const std::uintmax_t bytes = fs::file_size(path, error);
        if (!path.empty() && !error) files.push_back({{}, std::move(path), bytes});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const AheadFile& a, const AheadFile& b) { return a.bytes > b.bytes; });
    return files;
}

// Only plain files are read: a path through a link, or a pipe, is left to the checks, which refuse or skip it.
void hash_ahead(const fs::path& data_folder, const std::vector<AheadFile>& files, FileDigests& digests,
                const std::atomic<bool>& stop) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // What waits for these digests has other work first, which should not wait for them.
        platform::lower_this_thread_priority();
        CheckedFolders checked;
        for (std::size_t i = next++; i < files.size() && !stop; i = next++) {
            try {
                if (files[i].listed.empty()) {
                    std::error_code error;
                    if (fs::is_regular_file(fs::symlink_status(files[i].path, error))) digests.of(files[i].path);
                    continue;
                }
                std::optional<platform::FileIdentity> identity;
                const fs::path path = installed_path(data_folder, files[i].listed, identity, checked);
                if (identity) digests.of(path, *identity);
            } catch (const std::exception&) {
                // the check that needs this file reads it again and meets the failure in its turn
            }
        }
    };
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
        {platform::logical_processors(), 8, std::max<std::size_t>(files.size(), 1)}));
    std::vector<std::jthread> workers;
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back(work);
    work();
}

bool is_installed_layout(const Json& manifest) {
    return manifest.at("layout_version") == installed_layout_version && manifest.at("game") == installed_game;
}

// The records move out of the document, which goes at the end; a repeated path keeps its first record.
ManifestReadAhead::Records records_of(Json& manifest) {
    ManifestReadAhead::Records records;
    for (Json& asset : manifest.at("assets")) {
        std::string path = asset.at("path").get<std::string>();
        if (!records.contains(path)) records.emplace(std::move(path), std::move(asset));
    }
    return records;
}

}  // namespace

ManifestReadAhead::ManifestReadAhead(const fs::path& manifest, FileDigests* digests, std::vector<fs::path> extra)
    : read_(promised_.get_future()),
      thread_([this, manifest, digests, extra = std::move(extra)]() mutable {
          run(manifest, digests, std::move(extra));
      }) {}

void ManifestReadAhead::run(fs::path manifest, FileDigests* digests, std::vector<fs::path> extra) {
    Read read;
    try {
        // Only a plain file in a plain folder: anything else is refused in its turn, and a pipe could block.
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(manifest.parent_path(), error)) &&
            fs::is_regular_file(fs::symlink_status(manifest, error)))
            read.bytes = read_file(manifest);
    } catch (const std::exception&) {
        // whatever fails here fails again, in its turn, where the manifest is read
    }
    // The hashing starts from a look at the text, beside the parse instead of after it.
    std::jthread hashing;
    if (digests != nullptr) {
        std::vector<AheadFile> files;
        try {
            // The manifest too, once read from a plain folder: it is rewritten only when it changes.
            if (!read.bytes.empty()) extra.push_back(manifest);
            files = files_to_hash(as_text(read.bytes), std::move(extra));
        } catch (const std::exception&) {
            files.clear();
        }
        hashing = std::jthread([this, folder = manifest.parent_path(), files = std::move(files), digests] {
            hash_ahead(folder, files, *digests, stop_);
        });
    }
    try {
        if (!read.bytes.empty()) read.document = parse_json(as_text(read.bytes));
        if (read.document && is_installed_layout(*read.document)) read.records = records_of(*read.document);
    } catch (const std::exception&) {
        // as above
    }
    promised_.set_value(std::move(read));
}

ManifestReadAhead::~ManifestReadAhead() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

ManifestReadAhead::Parsed ManifestReadAhead::document(std::string_view text) {
    if (read_.valid()) {
        Read read = read_.get();
        if (read.document && as_text(read.bytes) == text) return {std::move(*read.document), std::move(read.records)};
    }
    return {parse_json(text), std::nullopt};
}

void ManifestReadAhead::wait_for_digests() {
    if (thread_.joinable()) thread_.join();
}

void InstalledFiles::check_existing_data_folder(ManifestReadAhead* ahead) {
    if (!path_exists(data_folder_)) return;
    backups_in_data_ = refuse_links_in_large_tree(data_folder_);
    fs::path manifest_path = data_folder_ / data_manifest_name;
    std::error_code error;
    require(fs::is_regular_file(fs::symlink_status(manifest_path, error)),
            "Existing data has no Tessavon ownership manifest. Choose a separate folder");
    const Bytes bytes = read_file(manifest_path);
    ManifestReadAhead::Parsed manifest = ahead != nullptr
                                             ? ahead->document(as_text(bytes))
                                             : ManifestReadAhead::Parsed{parse_json(as_text(bytes)), std::nullopt};
    require(is_installed_layout(manifest.document), "Unsupported previous installed layout");
    previous_assets_ = manifest.records ? std::move(*manifest.records) : records_of(manifest.document);
}

void InstalledFiles::attach_transaction(InstallTransaction& transaction) {
    transaction_ = &transaction;
}

// Guards the order of calls: a writing step that runs before attach_transaction fails here rather
// than through a null pointer.
InstallTransaction& InstalledFiles::transaction() const {
    require(transaction_ != nullptr, "The installation transaction has not been started");
    return *transaction_;
}

void InstalledFiles::install_data_file(Json asset, ByteView bytes, bool verify) {
    report_.check_cancel();
    install_data_file(std::move(asset), bytes, sha256_hex(bytes), verify);
}

void InstalledFiles::install_data_file(Json asset, ByteView bytes, const std::string& digest, bool verify) {
    const std::string path = check_data_file(asset, bytes, digest, verify);
    const fs::path target = installed_path(data_folder_, path);
    replace_data_file(std::move(asset), path, target, bytes, digest);
}

void InstalledFiles::install_data_file_at(Json asset, const fs::path& target, Bytes bytes, const std::string& digest) {
    const std::string path = check_data_file(asset, bytes, digest, true);
    const std::uint64_t size = bytes.size();
    // A file announced as new is made only where nothing stands; anything there now is examined as below, also when
    // a helper thread finds it (the record stays the same either way).
    if (transaction().install_new_bytes(target, bytes, [this, path, digest](const fs::path& made, Bytes later) {
            examine_and_write(path, made, later, digest);
        }))
        return record_data_file(std::move(asset), size, digest);
    replace_data_file(std::move(asset), path, target, bytes, digest);
}

std::string InstalledFiles::check_data_file(const Json& asset, ByteView bytes, const std::string& digest,
                                            bool verify) const {
    report_.check_cancel();
    std::string path = asset.at("path").get<std::string>();
    if (verify) {
        require(asset.at("sha256") == digest && asset.at("bytes") == bytes.size(),
                "Native converter output differs from reference: " + path);
    }
    return path;
}

void InstalledFiles::replace_data_file(Json asset, const std::string& path, const fs::path& target, ByteView bytes,
                                       const std::string& digest) {
    examine_and_write(path, target, bytes, digest);
    record_data_file(std::move(asset), bytes.size(), digest);
}

void InstalledFiles::examine_and_write(const std::string& path, const fs::path& target, ByteView bytes,
                                       const std::string& digest) {
    // A file this installation is still writing (a path two assets share) is looked at once it is written.
    transaction().wait_for_write(target);
    fs::file_status status = followed_status(target);
    bool write = true;
    if (fs::exists(status)) {
        require(fs::is_regular_file(status), "A data filename is already a directory: " + path);
        std::string current = hash_file(target);
        if (current == digest) {
            write = false;
        } else {
            auto previous = previous_assets_.find(path);
            require(previous != previous_assets_.end(),
                    "A modified or unowned data file would be overwritten: " + path);
            const Json listed = previous->second.value("sha256", Json());
            require(listed == current || keep_if_changed(target, listed),
                    "A modified or unowned data file would be overwritten: " + path);
        }
    }
    if (write) transaction().install_bytes(target, bytes);
}

void InstalledFiles::record_data_file(Json asset, std::uint64_t size, const std::string& digest) {
    asset["bytes"] = size;
    asset["sha256"] = digest;
    record_asset(std::move(asset));
}

std::vector<fs::path> InstalledFiles::announce_data_files(const std::vector<const Json*>& assets) const {
    std::vector<fs::path> targets;
    // A folder the group's paths share is looked at once for all of them.
    CheckedFolders checked;
    for (const Json* asset : assets) {
        try {
            targets.push_back(installed_path(data_folder_, asset->at("path").get<std::string>(), checked));
        } catch (const std::exception&) {
            break;
        }
    }
    transaction().announce(targets);
    return targets;
}

void InstalledFiles::reuse_asset(Json asset) {
    record_asset(std::move(asset));
}

void InstalledFiles::record_asset(Json asset) {
    strip_picture_size(asset);
    std::string path = asset.at("path").get<std::string>();
    // Groups mostly come in the order of their paths: the end is then the place, found at once.
    installed_assets_.insert_or_assign(installed_assets_.end(), std::move(path), std::move(asset));
    ++installed_count_;
}

Json InstalledFiles::build_data_manifest(const Json& source_identity, const Json& deferred) {
    Json assets = Json::array();
    assets.get_ref<Json::array_t&>().reserve(installed_assets_.size());
    for (auto& [path, record] : installed_assets_) assets.push_back(std::move(record));
    installed_assets_.clear();
    Json manifest = Json::object();
    manifest["format"] = 1;
    manifest["layout_version"] = installed_layout_version;
    manifest["game"] = installed_game;
    manifest["source"] = source_identity;
    manifest["assets"] = std::move(assets);
    manifest["deferred"] = deferred.is_null() ? Json::array() : deferred;
    return manifest;
}

void InstalledFiles::move_obsolete_data_files() {
    // Both maps are in path order: one walk along the installed paths finds what is no longer listed.
    auto installed = installed_assets_.begin();
    for (const auto& [path, record] : previous_assets_) {
        while (installed != installed_assets_.end() && installed->first < path) ++installed;
        if (installed != installed_assets_.end() && installed->first == path) continue;
        fs::path target = installed_path(data_folder_, path);
        if (is_unchanged(target, record.value("sha256", Json()))) transaction().prepare_replace(target);
    }
}

std::string InstalledFiles::write_data_manifest(const Json& manifest) {
    std::string text = to_json_text(manifest);
    const fs::path target = data_folder_ / data_manifest_name;
    // Like a data file, the manifest is written only when it differs from the one there: a reinstall that changed
    // nothing leaves it as it was.
    const std::optional<std::string> there = digests_->known(target);
    if (!there || *there != sha256_hex(as_bytes(text))) transaction().install_text(target, text);
    return text;
}

Json InstalledFiles::build_installation_metadata(const Json& source_identity) const {
    Json metadata = Json::object();
    metadata["format"] = 1;
    metadata["product"] = "TessavonNative";
    metadata["version"] = "0.1.0";
    metadata["platform"] = platform_name(options_.platform);
    metadata["source"] = source_identity;
    metadata["files"] = Json::array();
    return metadata;
}

void InstalledFiles::install_program_files(Json& metadata) {
    Json& files = metadata.at("files");
    for (const PackageMember& member : package_.members()) {
        std::optional<std::string> name = installed_name(member.path, options_.platform);
        if (!name) continue;
        report_.check_cancel();
        fs::path target = installed_path(folder_, *name);
        if (!is_unchanged(target, Json(member.sha256))) {
            auto previous = previous_files_.find(*name);
            if (previous != previous_files_.end()) keep_if_changed(target, Json(previous->second));
            const Bytes content = package_.extract(member.path);
            transaction().install_bytes(target, content);
            if (options_.platform == Platform::steamdeck && is_program_image(content)) make_executable(target);
        }
        Json file = Json::object();
        file["path"] = *name;
        file["bytes"] = member.size;
        file["sha256"] = member.sha256;
        files.push_back(std::move(file));
    }
}

void InstalledFiles::install_setup_copy(Json& metadata) {
    const fs::path& source = options_.setup_copy_source;
    if (source.empty()) return;
    report_.check_cancel();
    const fs::path target = installed_path(folder_, setup_copy_name);
    const std::string digest = digests_->of(source);
    fs::file_status status = followed_status(target);
    if (fs::exists(status)) {
        require(fs::is_regular_file(status), "A program filename is already a directory");
        const std::string current = digests_->of(target);
        if (current != digest) {
            // A file of that name that is not ours (another setup the player put there) stays, and the
            // installation keeps no copy: the copy is a convenience, not worth refusing the folder for.
            auto previous = previous_files_.find(setup_copy_name);
            const bool owned = previous != previous_files_.end();
            if (!owned || (previous->second != current && !keep_if_changed(target, Json(previous->second)))) return;
        }
    }
    // Run from the copy itself (a repair from the menu), it is already in place.
    // A copy, never a link: a link would share every later write with the setup file the player ran.
    if (!fs::exists(status) || digests_->of(target) != digest) {
        transaction().install_copy(target, source);
        if (options_.platform == Platform::steamdeck) make_executable(target);
    }
    Json file = Json::object();
    file["path"] = setup_copy_name;
    file["bytes"] = static_cast<std::uint64_t>(fs::file_size(source));
    file["sha256"] = digest;
    metadata.at("files").push_back(std::move(file));
}

void InstalledFiles::move_obsolete_program_files(const Json& metadata) {
    std::set<std::string> current;
    // Relies on install_program_files having filled the list; with an empty one, every unchanged
    // file of the previous installation would be moved aside.
    for (const Json& file : metadata.at("files")) current.insert(file.at("path").get<std::string>());
    for (const auto& [path, digest] : previous_files_) {
        if (current.contains(path)) continue;
        fs::path target = installed_path(folder_, path);
        if (is_unchanged(target, Json(digest))) transaction().prepare_replace(target);
    }
}

void InstalledFiles::release_records(BackgroundRelease& release) {
    release.add(std::exchange(previous_assets_, {}));
    release.add(std::exchange(installed_assets_, {}));
}

void InstalledFiles::write_installation_metadata(const Json& metadata) {
    transaction().install_text(folder_ / installation_metadata_name, to_json_text(metadata));
}

}  // namespace tessavon::setup
