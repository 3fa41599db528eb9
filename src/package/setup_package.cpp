// The "TVSETUP1" container: loading with every check, member extraction with verification, installed names.
#include "package/setup_package.h"

#include <set>

#include "core/error.h"
#include "core/installed_path.h"
#include "core/sha256.h"
#include "package/compression_buffer.h"
#include "platform/build_inputs.h"

namespace tessavon::setup {
namespace {

// Copies the package into memory it owns, indexes it in one pass, and leaves member data
// compressed until extract asks for it. Members hold views into that copy, so they are usable only
// while the package object lives. Loading checks the layout and limits, while a member's digest is
// compared only on extraction. Choosing which members belong to a platform is separate and looks
// at the path prefix alone.
constexpr std::uint64_t max_members = 4096;
constexpr std::uint64_t max_path_bytes = 512;
constexpr std::uint64_t max_member_bytes = 1073741824;
constexpr std::uint64_t entry_header_bytes = 84;
constexpr std::uint64_t digest_bytes = 64;

ByteView embedded_resource() {
    std::optional<ByteView> resource = platform::embedded_package();
    require(resource.has_value(), "The embedded setup package is missing");
    return *resource;
}

}  // namespace

SetupPackage::SetupPackage() : SetupPackage(embedded_resource()) {}

SetupPackage::SetupPackage(ByteView resource) {
    require(resource.data() != nullptr && !resource.empty(), "Cannot read embedded setup package");
    // The copy must precede load, which stores views into bytes_; the caller's buffer may go away
    // afterwards.
    bytes_ = to_bytes(resource);
    load();
}

void SetupPackage::load() {
    ByteView package(bytes_);
    require(fixed_string(package, 0, 8) == "TVSETUP1", "Invalid setup package");
    const std::uint32_t count = read_u32le(package, 8);
    require(count <= max_members, "Too many package files");
    members_.reserve(count);
    std::set<std::string> seen;
    // Entries start after the 8-byte signature and the 4-byte count.
    std::uint64_t position = 12;
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::uint32_t path_length = read_u32le(package, position);
        const std::uint64_t size = read_u64le(package, position + 4);
        const std::uint64_t stored_length = read_u64le(package, position + 12);
        // These limits come before the lengths are used, and they keep the sum of up to 4096
        // entries far below 64-bit overflow.
        require(path_length <= max_path_bytes && size <= max_member_bytes && stored_length <= max_member_bytes,
                "Invalid package file extent");
        PackageMember member;
        member.sha256 = fixed_string(package, position + 20, digest_bytes);
        member.path = fixed_string(package, position + entry_header_bytes, path_length);
        // extract returns the first match, so a second member with the same path could never be
        // reached.
        require(seen.insert(member.path).second, "Duplicate package file");
        safe_installed_path(member.path);
        member.size = size;
        member.data = subview(package, position + entry_header_bytes + path_length, stored_length);
        members_.push_back(std::move(member));
        // The 84 fixed bytes are 4 for the path length, 8 for each of the two sizes and 64 for the
        // digest text.
        position += entry_header_bytes + path_length + stored_length;
    }
    require(position == package.size(), "Unexpected setup package bytes");
}

Bytes SetupPackage::extract(const std::string& path) const {
    for (const PackageMember& member : members_) {
        if (member.path != path) continue;
        Bytes bytes = decompress_buffer(member.data, member.size);
        // The digest covers the decompressed bytes, and the comparison is of text, so letter case
        // in the recorded digest matters.
        require(sha256_hex(bytes) == member.sha256, "Setup package file failed verification");
        return bytes;
    }
    throw SetupError("Missing setup package file: " + path);
}

std::optional<std::string> installed_name(const std::string& path, Platform platform) {
    static constexpr std::string_view shared = "program/shared/";
    // For the Steam Deck, "program/linux/a/b" becomes "a/b", while "program/windows/a/b" gives no
    // name.
    const std::string_view own = platform == Platform::steamdeck ? "program/linux/" : "program/windows/";
    if (path.starts_with(shared)) return path.substr(shared.size());
    if (path.starts_with(own)) return path.substr(own.size());
    return std::nullopt;
}

}  // namespace tessavon::setup
