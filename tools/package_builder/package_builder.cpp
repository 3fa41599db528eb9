// The package builder: member collection with clear errors, parallel compression, the container layout.
#include "package_builder/package_builder.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/sha256.h"
#include "core/text.h"
#include "install/recipe.h"
#include "package/setup_package.h"
#include "package_builder/compression_buffer_writer.h"

namespace tessavon::setup {
namespace {

// Builds a package in memory: package_sources lists and orders the members, check_recipe vets the
// recipe, write_package compresses the members on several threads and lays them out one after
// another, and verify_package reads the result back. The threads share the source list, an atomic
// index and two vectors with one slot per member, so the layout follows source order whatever the
// timing. Failures are exceptions, mostly reworded to name the file concerned.
constexpr std::size_t max_members = 4096;
constexpr std::size_t max_path_bytes = 512;
constexpr std::uint64_t max_member_bytes = 1073741824;

// Low half first: 0x0000000100000002 is appended as the 32-bit values 2 and 1.
void append_u64le(Bytes& bytes, std::uint64_t value) {
    append_u32le(bytes, static_cast<std::uint32_t>(value));
    append_u32le(bytes, static_cast<std::uint32_t>(value >> 32));
}

void append_text(Bytes& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

std::string checked_runtime_path(const std::filesystem::path& relative) {
    std::string path = relative.generic_string();
    require(path.starts_with("program/"), "Runtime file is not under program/: " + path);
    require(path.size() <= max_path_bytes, "Runtime file path is longer than 512 bytes: " + path);
    try {
        // Called only for the exception it may throw; the catch adds the path to that message.
        safe_installed_path(path);
    } catch (const SetupError& error) {
        throw SetupError("Runtime file has an unsafe path (" + std::string(error.what()) + "): " + path);
    }
    return path;
}

// Catches std::exception rather than SetupError, so that failures from reading, parsing and
// checking alike name the recipe. The parsed value is dropped: the package gets the file's own
// bytes, read again by pack_member.
void check_recipe(const std::filesystem::path& file) {
    try {
        const Bytes bytes = read_file(file);
        const Json recipe = parse_json(as_text(bytes));
        check_recipe_versions(recipe);
        require(recipe.at("assets").is_array(), "\"assets\" is not an array");
    } catch (const std::exception& error) {
        throw SetupError("Invalid recipe " + path_to_utf8(file) + ": " + error.what());
    }
}

// A member as it goes into the container.
struct PackedMember {
    // The length before compression, while stored holds the whole buffer with its header: an empty
    // file has size 0 and 24 stored bytes.
    std::uint64_t size = 0;
    std::string sha256;
    Bytes stored;
};

PackedMember pack_member(const PackageSource& source) {
    // Checked before reading, so an oversized file is named instead of being read whole.
    require(std::filesystem::file_size(source.file) <= max_member_bytes,
            "Package file is larger than 1 GiB: " + source.path);
    Bytes bytes = read_file(source.file);
    // Checked again because the file can grow between the size query and the read.
    require(bytes.size() <= max_member_bytes, "Package file is larger than 1 GiB: " + source.path);
    PackedMember member;
    member.size = bytes.size();
    member.sha256 = sha256_hex(bytes);
    member.stored = compress_buffer(bytes);
    // Stored data can outgrow its source: a file of exactly 1 GiB that does not compress gains a
    // 24-byte header and a 4-byte chunk length, and is refused here.
    require(member.stored.size() <= max_member_bytes, "Package file does not fit in 1 GiB when stored: " + source.path);
    return member;
}

}  // namespace

void verify_package(ByteView package) {
    try {
        const SetupPackage loaded(package);
        // The extracted bytes are discarded; what counts is that no member makes extract throw.
        for (const PackageMember& member : loaded.members()) loaded.extract(member.path);
    } catch (const SetupError& error) {
        throw SetupError("The written package failed its own check: " + std::string(error.what()));
    }
}

std::vector<PackageSource> package_sources(const std::filesystem::path& recipe, const std::filesystem::path& runtime) {
    namespace fs = std::filesystem;
    require(fs::is_regular_file(recipe), "Recipe file not found: " + path_to_utf8(recipe));
    require(fs::is_directory(runtime), "Runtime folder not found: " + path_to_utf8(runtime));
    std::vector<PackageSource> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(runtime)) {
        const fs::path relative = entry.path().lexically_relative(runtime);
        // symlink_status does not follow links, so a link shows up as a link and not as the file
        // or folder it points to.
        const fs::file_status status = entry.symlink_status();
        require(!fs::is_symlink(status), "Runtime folder holds a symbolic link: " + path_to_utf8(relative));
        if (fs::is_directory(status)) continue;
        require(fs::is_regular_file(status),
                "Runtime folder holds something that is not a file: " + path_to_utf8(relative));
        files.push_back({relative.generic_string(), entry.path()});
    }
    std::sort(files.begin(), files.end(),
              [](const PackageSource& a, const PackageSource& b) { return a.path < b.path; });
    // Done after the sort, so with several bad paths the one reported is the first in byte order,
    // not the first the directory walk happened to meet.
    for (PackageSource& file : files) file.path = checked_runtime_path(file.file.lexically_relative(runtime));
    std::vector<PackageSource> sources{{"recipe.json", recipe}};
    sources.insert(sources.end(), files.begin(), files.end());
    // The recipe counts too, which leaves room for 4095 runtime files.
    require(sources.size() <= max_members, "A package holds at most 4096 files");
    return sources;
}

Bytes write_package(const std::vector<PackageSource>& sources, unsigned threads) {
    require(sources.size() <= max_members, "A package holds at most 4096 files");
    std::vector<PackedMember> packed(sources.size());
    std::vector<std::exception_ptr> errors(sources.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // Each fetch of next yields a different index, so a slot in packed or errors is written by
        // one thread only and needs no lock.
        for (std::size_t i = next++; i < sources.size(); i = next++) {
            try {
                packed[i] = pack_member(sources[i]);
            } catch (...) {
                // An exception leaving a thread's function would end the process, so it is kept in
                // the member's slot while the other members are still packed.
                errors[i] = std::current_exception();
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // No more threads than members, but at least one: 8 threads for 3 members become 3, and an
    // empty list still gives 1.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(sources.size(), 1)));
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread runs work itself: 3 threads means two workers here.
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    // The first failing member in package order, whatever thread met it first.
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }

    Bytes package;
    append_text(package, "TVSETUP1");
    append_u32le(package, static_cast<std::uint32_t>(sources.size()));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string& path = sources[i].path;
        require(path.size() <= max_path_bytes, "Package file path is longer than 512 bytes: " + path);
        // The path and stored lengths come ahead of the variable parts, so a reader knows where
        // the path and data end and the next member begins.
        append_u32le(package, static_cast<std::uint32_t>(path.size()));
        append_u64le(package, packed[i].size);
        append_u64le(package, packed[i].stored.size());
        append_text(package, packed[i].sha256);
        append_text(package, path);
        package.insert(package.end(), packed[i].stored.begin(), packed[i].stored.end());
        // Lets go of each buffer once copied, so the packed data is not held twice until the end.
        packed[i].stored = Bytes();
    }
    return package;
}

Bytes build_package(const std::filesystem::path& recipe, const std::filesystem::path& runtime, unsigned threads) {
    std::vector<PackageSource> sources = package_sources(recipe, runtime);
    // Runs before write_package so that a bad recipe is reported without first compressing the
    // whole runtime folder.
    check_recipe(recipe);
    Bytes package = write_package(sources, threads);
    verify_package(package);
    return package;
}

}  // namespace tessavon::setup
