// Installation verification: every file the data manifest lists is there with its size and digest.
#include "install/verification.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/sha256.h"
#include "core/text.h"
#include "platform/processors.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

// What remains to be checked of one entry once its path, size and digest text have passed.
struct PendingHash {
    fs::path file;
    std::string path;
    std::string sha256;
};

[[noreturn]] void fail_entry(const std::string& path) {
    throw SetupError("Installed resource failed verification: " + path);
}

unsigned hashing_threads(std::size_t files) {
    unsigned cores = platform::logical_processors();
    return static_cast<unsigned>(std::min<std::size_t>({cores, 8, std::max<std::size_t>(files, 1)}));
}

// Hashes the entries on several threads. The failure reported is the one of the lowest entry index, which is
// the failure the one-by-one order would have met first; entries after a known failure are skipped.
std::exception_ptr first_hash_failure(const std::vector<PendingHash>& pending, const Report& report) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> limit{pending.size()};
    std::mutex failure_mutex;
    std::size_t failed_at = pending.size();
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
    auto work = [&] {
        for (std::size_t index = next++; index < limit.load(); index = next++) {
            try {
                report.check_cancel();
                if (hash_file(pending[index].file) != pending[index].sha256) fail_entry(pending[index].path);
            } catch (...) {
                fail(index, std::current_exception());
            }
        }
    };
    unsigned count = hashing_threads(pending.size());
    std::vector<std::jthread> workers;
    for (unsigned i = 1; i < count; ++i) workers.emplace_back(work);
    work();
    workers.clear();
    return failure;
}

}  // namespace

Json verify_installation(const fs::path& data_folder, const Report& report) {
    Json manifest = read_json_file(data_folder / "manifest.json");
    require(manifest.at("layout_version") == 2 && manifest.at("game") == "SLUS_990.77",
            "Unsupported installed manifest");

    // First every check that needs no file content, in manifest order; it stops at the first failure, which is
    // reported only if no earlier entry fails its digest.
    std::vector<PendingHash> pending;
    std::exception_ptr check_failure;
    std::set<std::u16string> seen;
    std::uint64_t bytes = 0;
    const Json& assets = manifest.at("assets");
    for (const Json& element : assets) {
        try {
            report.check_cancel();
            std::string path = element.at("path").get<std::string>();
            fs::path file = installed_path(data_folder, path);
            require(seen.insert(lower_code_units(utf8_to_utf16(path))).second, "Duplicate installed path");
            std::error_code error;
            fs::file_status status = fs::status(file, error);
            if (error && status.type() != fs::file_type::not_found) {
                throw fs::filesystem_error("status", file, error);
            }
            if (!fs::is_regular_file(status)) fail_entry(path);
            std::uintmax_t size = fs::file_size(file);
            if (size != element.at("bytes")) fail_entry(path);
            std::string sha256 = element.at("sha256").get<std::string>();
            pending.push_back(PendingHash{file, path, sha256});
            bytes += size;
        } catch (...) {
            check_failure = std::current_exception();
            break;
        }
    }

    std::exception_ptr hash_failure = first_hash_failure(pending, report);
    if (hash_failure) std::rethrow_exception(hash_failure);
    if (check_failure) std::rethrow_exception(check_failure);

    Json result = Json::object();
    result["assets"] = static_cast<std::uint64_t>(pending.size());
    result["bytes"] = bytes;
    return result;
}

}  // namespace tessavon::setup
