// Installation verification: every file the data manifest lists is there with its size and digest.
#include "install/verification.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/sha256.h"
#include "core/text.h"
#include "platform/file_identity.h"
#include "platform/processors.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

[[noreturn]] void fail_entry(const std::string& path) {
    throw SetupError("Installed resource failed verification: " + path);
}

unsigned checking_threads(std::size_t files) {
    unsigned cores = platform::logical_processors();
    return static_cast<unsigned>(std::min<std::size_t>({cores, 8, std::max<std::size_t>(files, 1)}));
}

// One manifest entry whose path text has been read and found unique so far.
using Entry = ManifestEntries::Entry;

// Every check of one entry that touches the folder, in the one-by-one order: the path's folders, the file's
// status and size, the digest text and the digest. `duplicate` is the failure found in the manifest itself, which
// the one-by-one order meets once the path has been formed. Returns the file's size.
std::uintmax_t check_entry(const fs::path& data_folder, const Entry& entry, const std::exception_ptr& duplicate,
                           const FileDigests* digests, CheckedFolders& checked) {
    // A regular file's kind, size and identity come from the look that finds no link there; anything else is
    // examined as it was before.
    std::optional<platform::FileIdentity> identity;
    fs::path file = installed_path(data_folder, entry.path, identity, checked);
    if (duplicate) std::rethrow_exception(duplicate);
    std::uintmax_t size = 0;
    if (identity) {
        size = identity->size;
    } else {
        std::error_code error;
        fs::file_status status = fs::status(file, error);
        if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("status", file, error);
        if (!fs::is_regular_file(status)) fail_entry(entry.path);
        size = fs::file_size(file);
    }
    if (size != entry.element->at("bytes")) fail_entry(entry.path);
    std::string sha256 = entry.element->at("sha256").get<std::string>();
    if (digests != nullptr && identity && digests->known(file, *identity) == sha256) return size;
    if (hash_file(file) != sha256) fail_entry(entry.path);
    return size;
}

// Checks the entries on several threads. The failure reported is the one of the lowest entry index, which is the
// failure the one-by-one order would have met first; entries after a known failure are skipped.
std::exception_ptr first_failure(const fs::path& data_folder, const std::vector<Entry>& entries,
                                 std::exception_ptr last_failure, const Report& report, const FileDigests* digests,
                                 std::uint64_t& bytes) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> limit{entries.size()};
    std::atomic<std::uint64_t> total{0};
    std::mutex failure_mutex;
    std::size_t failed_at = entries.size();
    std::exception_ptr failure;
    auto fail = [&](std::size_t index, std::exception_ptr error) {
        std::lock_guard lock(failure_mutex);
        if (index < failed_at) {
            failed_at = index;
            failure = error;
            std::size_t current = limit.load();
            while (index < current && !limit.compare_exchange_weak(current, index)) {
            }
        }
    };
    // The manifest's own failure belongs to its last entry, or follows every entry when that entry is not one.
    const std::size_t duplicate_at = last_failure && !entries.empty() ? entries.size() - 1 : entries.size();
    auto work = [&] {
        CheckedFolders checked;
        for (std::size_t index = next++; index < limit.load(); index = next++) {
            try {
                report.check_cancel();
                total += check_entry(data_folder, entries[index],
                                     index == duplicate_at ? last_failure : std::exception_ptr(), digests, checked);
            } catch (...) {
                fail(index, std::current_exception());
            }
        }
    };
    unsigned count = checking_threads(entries.size());
    std::vector<std::jthread> workers;
    for (unsigned i = 1; i < count; ++i) workers.emplace_back(work);
    work();
    workers.clear();
    bytes = total;
    if (failure) return failure;
    return duplicate_at == entries.size() ? last_failure : std::exception_ptr();
}

}  // namespace

namespace {

Json verify_manifest(const fs::path& data_folder, const Json& manifest, const Report& report,
                     const FileDigests* digests, const ManifestEntries* listed) {
    require(manifest.at("layout_version") == 2 && manifest.at("game") == "SLUS_990.77",
            "Unsupported installed manifest");
    const Json& assets = manifest.at("assets");
    ManifestEntries own;
    if (listed == nullptr) own = manifest_entries(assets, report);
    const ManifestEntries& checked = listed != nullptr ? *listed : own;

    std::uint64_t bytes = 0;
    std::exception_ptr failure = first_failure(data_folder, checked.entries, checked.failure, report, digests, bytes);
    if (failure) std::rethrow_exception(failure);

    Json result = Json::object();
    result["assets"] = static_cast<std::uint64_t>(checked.entries.size());
    result["bytes"] = bytes;
    return result;
}

}  // namespace

// First what needs only the manifest, in its order, up to its first failure: each path's text and whether an
// earlier entry names the same file. An entry found to repeat one is the last one checked against the folder.
ManifestEntries manifest_entries(const Json& assets, const Report& report) {
    ManifestEntries listed;
    std::unordered_set<std::u16string> seen;
    seen.reserve(assets.size());
    listed.entries.reserve(assets.size());
    for (const Json& element : assets) {
        try {
            report.check_cancel();
            std::string path = element.at("path").get<std::string>();
            safe_installed_path(path);
            std::u16string folded = lower_code_units(utf8_to_utf16(path));
            listed.entries.push_back(Entry{&element, std::move(path)});
            require(seen.insert(std::move(folded)).second, "Duplicate installed path");
        } catch (...) {
            listed.failure = std::current_exception();
            break;
        }
    }
    return listed;
}

Json verify_installation(const fs::path& data_folder, const Report& report) {
    return verify_manifest(data_folder, read_json_file(data_folder / "manifest.json"), report, nullptr, nullptr);
}

Json verify_installation(const fs::path& data_folder, const Report& report, const WrittenManifest& written,
                         const FileDigests& digests, const ManifestEntries* listed) {
    const Bytes bytes = read_file(data_folder / "manifest.json");
    const std::string_view text = as_text(bytes);
    if (text == written.text) return verify_manifest(data_folder, written.document, report, &digests, listed);
    return verify_manifest(data_folder, parse_json(text), report, &digests, nullptr);
}

}  // namespace tessavon::setup
