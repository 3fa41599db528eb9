// Walking the archive directory's record tree into the map of archive paths.
#include "disc/archive_directory.h"

#include <vector>

#include "core/error.h"

namespace tessavon::setup {
namespace {

// Checks an archive directory and flattens its record tree into a map from path to position in the
// disc image. The header gives the record count, which must match the directory's length exactly.
// A depth-first walk then starts at record 0, follows child and sibling links, and adds each file
// with its offset moved from archive data to image. The result is handed over only if the walk
// reached every record once.
constexpr std::uint64_t header_bytes = 128;
constexpr std::uint64_t record_bytes = 48;
constexpr std::uint64_t snp_sector_bytes = 2048;
constexpr std::uint32_t directory_version = 65536;
// Bounds the recursion in walk(), so deeply nested data cannot exhaust the stack.
constexpr int max_depth = 32;

constexpr std::uint32_t folder_kind = 0x10;
constexpr std::uint32_t file_kind = 0x20;
constexpr std::uint32_t other_file_kind = 0x21;

bool is_valid_name(const std::string& name, bool root) {
    if (name.empty()) return false;
    // The root's name never becomes part of a path, so it only has to be non-empty.
    if (root) return true;
    return name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// One depth-first walk over the records; links are byte offsets into the record table.
class DirectoryWalk {
public:
    DirectoryWalk(ByteView records, std::uint64_t count, Extent snp_extent)
        : records_(records), visited_(count, false), snp_extent_(snp_extent) {}

    void walk(std::uint64_t index, const std::string& parent_path, int depth) {
        // The visited flag stops cycles and records shared by two folders. The index test must
        // come before the flag is read, and it also keeps the record offset below inside the
        // table.
        require(index < visited_.size() && depth <= max_depth && !visited_[index], "Invalid archive directory links");
        visited_[index] = true;
        ++visited_count_;
        ByteView record = subview(records_, index * record_bytes, record_bytes);

        std::string name = fixed_string(record, 0, 16);
        require(is_valid_name(name, index == 0), "Invalid archive filename");
        // The root adds nothing, so a file "A" directly under it gets the path "/A".
        std::string path = index == 0 ? std::string() : parent_path + "/" + name;

        std::uint32_t kind = read_u32le(record, 32);
        if (kind == folder_kind) {
            // The field at 44 leads to a folder's first child and the one at 40 to the next
            // sibling. Zero ends the list.
            std::uint64_t link = read_u32le(record, 44);
            while (link != 0) {
                require(link % record_bytes == 0, "Misaligned archive link");
                std::uint64_t child = link / record_bytes;
                walk(child, path, depth + 1);
                // Read after walk() has accepted the child index, so this offset lies within the
                // table.
                link = read_u32le(records_, child * record_bytes + 40);
            }
        } else if (kind == file_kind || kind == other_file_kind) {
            add_file(record, std::move(path));
        } else {
            throw SetupError("Invalid game file extent");
        }
    }

    std::uint64_t visited_count() const { return visited_count_; }
    std::map<std::string, Extent> take_files() { return std::move(files_); }

private:
    void add_file(ByteView record, std::string path) {
        std::uint64_t size = read_u32le(record, 16);
        // Widened to 64 bits before multiplying; a 32-bit sector number times 2048 stays below
        // 2^43, so start + size cannot wrap either.
        std::uint64_t start = static_cast<std::uint64_t>(read_u32le(record, 24)) * snp_sector_bytes;
        std::uint64_t reserved = static_cast<std::uint64_t>(read_u32le(record, 28)) * snp_sector_bytes;
        require(size <= reserved && start + size <= snp_extent_.size, "Invalid game file extent");
        Extent extent{snp_extent_.offset + start, size};
        // emplace leaves an existing entry alone and reports false, which turns a repeated path
        // into an error.
        require(files_.emplace(std::move(path), extent).second, "Duplicate game archive path");
    }

    ByteView records_;
    std::vector<bool> visited_;
    std::uint64_t visited_count_ = 0;
    Extent snp_extent_;
    std::map<std::string, Extent> files_;
};

}  // namespace

std::map<std::string, Extent> index_archive_directory(ByteView directory, Extent snp_extent, std::uint64_t iso_size) {
    require(fixed_string(directory, 0, 4) == " fat" && read_u32le(directory, 4) == directory_version,
            "Invalid game archive directory");
    // With the archive data inside the image, a file extent that fits the archive data also fits
    // the image.
    require(snp_extent.offset <= iso_size && snp_extent.size <= iso_size - snp_extent.offset, "Game data is truncated");
    std::uint64_t count = read_u32le(directory, 8);
    // The length must match exactly: 3 records need 128 + 144 = 272 bytes. This also keeps the
    // visited table in proportion to the data really present.
    require(count != 0 && directory.size() == header_bytes + record_bytes * count, "Invalid archive directory length");

    DirectoryWalk walk(subview(directory, header_bytes, record_bytes * count), count, snp_extent);
    walk.walk(0, std::string(), 0);
    // Since no record is visited twice, equal counts mean that none was left out.
    require(walk.visited_count() == count, "Unreachable archive directory record");
    // Moves the map out, so the walk is of no use afterwards.
    return walk.take_files();
}

}  // namespace tessavon::setup
