// Writing the archive store: a folder tree of linked records and the sectors of the files.
#include "forge/archive_store_writer.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace tessavon::setup::forge {
namespace {

// Turns archive paths into a tree of named nodes, then walks the tree once to number the directory
// records and lay the file data out in sectors. Nodes point at the caller's bytes, which must stay
// alive until the layout is finished. The walk yields records with links plus the data, and a
// separate step serialises the records into the directory bytes. Functions taking files by value
// wrap the ones working on pointers.
struct Node {
    std::string name;
    const Bytes* content = nullptr;  // null for folders
    std::map<std::string, std::unique_ptr<Node>> children;
};

// Every path part that becomes a node passes this length check, so an empty part, as in "/a//b",
// is rejected here.
std::unique_ptr<Node> make_node(const std::string& name, const Bytes* content) {
    if (name.empty() || name.size() > 16) throw std::invalid_argument("Archive name must have 1 to 16 bytes: " + name);
    auto node = std::make_unique<Node>();
    node->name = name;
    node->content = content;
    return node;
}

// "/a/b.bin" gives "a" and "b.bin". A trailing slash, or "/" alone, yields an empty last part,
// which make_node later refuses.
std::vector<std::string> split_path(const std::string& path) {
    if (path.empty() || path.front() != '/') throw std::invalid_argument("Archive path must begin with /: " + path);
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Walks the first count parts from the root and creates missing folders on the way. Files pass all
// parts but the last; empty folders pass all of them.
Node& folder_at(Node& root, const std::vector<std::string>& parts, std::size_t count) {
    Node* node = &root;
    for (std::size_t i = 0; i < count; ++i) {
        auto& child = node->children[parts[i]];
        if (!child) child = make_node(parts[i], nullptr);
        if (child->content) throw std::invalid_argument("Archive path runs through a file: " + parts[i]);
        node = child.get();
    }
    return *node;
}

// Builds one layout: reserve room, add the root, then take the result. The options are held by
// reference and must outlive the builder.
class StoreBuilder {
public:
    StoreBuilder(const ArchiveStoreOptions& options) : options_(options) {}

    // Records are numbered depth first, so a folder's children follow it.
    std::uint32_t add(const Node& node) {
        std::uint32_t index = static_cast<std::uint32_t>(layout_.records.size());
        // The slot is claimed before the children are added, which fixes this node's number. The
        // record is filled in a local, because the recursion can reallocate the vector and would
        // leave a reference dangling.
        layout_.records.push_back({});
        ArchiveDirectoryRecord record;
        record.name = node.name;
        if (node.content) {
            place_file(record, *node.content);
        } else {
            // Zero can mean "no child yet" because index 0 belongs to the root, which is nobody's
            // child. If the root holds folder a with file x, then file b, the indices are 0, 1, 2,
            // 3: the root's first child link is 48, a's is 96, and a's next link is 144.
            std::uint32_t previous = 0;
            for (const auto& [name, child] : node.children) {
                std::uint32_t child_index = add(*child);
                if (previous == 0) {
                    record.first_child_link = child_index * archive_record_bytes;
                } else {
                    // The previous sibling's record was already stored when its add returned, so
                    // this link is not overwritten.
                    layout_.records[previous].next_link = child_index * archive_record_bytes;
                }
                previous = child_index;
            }
        }
        layout_.records[index] = record;
        return index;
    }

    ArchiveStoreLayout take() { return std::move(layout_); }

    // Room for every file's sectors at once, so that a large store is never copied while it grows.
    void reserve(const std::map<std::string, const Bytes*>& files) {
        // Must count sectors as place_file does, or the reservation no longer matches what is
        // appended.
        std::uint64_t bytes = 0;
        for (const auto& [path, content] : files)
            bytes += ((content->size() + snp_sector_bytes - 1) / snp_sector_bytes + options_.spare_sectors) *
                     snp_sector_bytes;
        layout_.snp.reserve(bytes);
    }

private:
    // A file of 3000 bytes with one spare sector needs 2 sectors, reserves 3 and grows the data by
    // 6144 bytes. An empty file without spare sectors adds nothing, so the next file gets the same
    // first sector.
    void place_file(ArchiveDirectoryRecord& record, const Bytes& content) {
        std::uint64_t sectors = (content.size() + snp_sector_bytes - 1) / snp_sector_bytes;
        record.kind =
            options_.alternate_file_kinds && file_count_ % 2 == 1 ? archive_other_file_kind : archive_file_kind;
        ++file_count_;
        record.file_size = static_cast<std::uint32_t>(content.size());
        // The division is exact, since each file is padded to a sector boundary before the next
        // one starts.
        record.first_sector = static_cast<std::uint32_t>(layout_.snp.size() / snp_sector_bytes);
        record.reserved_sectors = static_cast<std::uint32_t>(sectors + options_.spare_sectors);
        std::uint64_t start = layout_.snp.size();
        layout_.snp.insert(layout_.snp.end(), content.begin(), content.end());
        layout_.snp.resize(start + (sectors + options_.spare_sectors) * snp_sector_bytes, 0);
    }

    const ArchiveStoreOptions& options_;
    ArchiveStoreLayout layout_;
    std::uint64_t file_count_ = 0;
};

// The pointers lead into the given map and are valid only while it lives unchanged.
std::map<std::string, const Bytes*> file_pointers(const std::map<std::string, Bytes>& files) {
    std::map<std::string, const Bytes*> pointers;
    for (const auto& [path, content] : files) pointers.emplace(path, &content);
    return pointers;
}

}  // namespace

// The content pointers must not be null: sizes are read through them, and a null one would mark a
// node as a folder.
ArchiveStoreLayout lay_out_archive_store_by_reference(const std::map<std::string, const Bytes*>& files,
                                                      const ArchiveStoreOptions& options) {
    Node root{options.root_name, nullptr, {}};
    for (const std::string& folder : options.empty_folders) {
        std::vector<std::string> parts = split_path(folder);
        folder_at(root, parts, parts.size());
    }
    for (const auto& [path, content] : files) {
        std::vector<std::string> parts = split_path(path);
        Node& folder = folder_at(root, parts, parts.size() - 1);
        auto& leaf = folder.children[parts.back()];
        // File paths are distinct map keys, and a file sorts before any path running through it,
        // so a node already present here comes from the empty folders.
        if (leaf) throw std::invalid_argument("Archive path used twice: " + path);
        leaf = make_node(parts.back(), content);
    }
    StoreBuilder builder(options);
    builder.reserve(files);
    builder.add(root);
    return builder.take();
}

ArchiveStoreLayout lay_out_archive_store(const std::map<std::string, Bytes>& files,
                                         const ArchiveStoreOptions& options) {
    return lay_out_archive_store_by_reference(file_pointers(files), options);
}

Bytes encode_archive_directory(const std::vector<ArchiveDirectoryRecord>& records,
                               const ArchiveDirectoryHeader& header) {
    // The header takes 128 bytes: magic at 0, version at 4, record count at 8, and zeros after
    // that.
    Bytes fat(128, 0);
    for (std::size_t i = 0; i < 4 && i < header.magic.size(); ++i) fat[i] = static_cast<std::uint8_t>(header.magic[i]);
    Bytes fields;
    append_u32le(fields, header.version);
    append_u32le(fields, header.record_count.value_or(static_cast<std::uint32_t>(records.size())));
    std::copy(fields.begin(), fields.end(), fat.begin() + 4);
    for (const ArchiveDirectoryRecord& record : records) {
        Bytes name(16, 0);
        // Longer names are cut to 16 bytes, which keeps each record at 16 + 8 * 4 = 48 bytes, the
        // size the links are computed with.
        std::copy_n(record.name.begin(), std::min<std::size_t>(16, record.name.size()), name.begin());
        fat.insert(fat.end(), name.begin(), name.end());
        append_u32le(fat, record.file_size);
        append_u32le(fat, 0);
        append_u32le(fat, record.first_sector);
        append_u32le(fat, record.reserved_sectors);
        append_u32le(fat, record.kind);
        append_u32le(fat, 0);
        append_u32le(fat, record.next_link);
        append_u32le(fat, record.first_child_link);
    }
    fat.resize(fat.size() + header.trailing_bytes, 0);
    return fat;
}

ArchiveStore make_archive_store_by_reference(const std::map<std::string, const Bytes*>& files,
                                             const ArchiveStoreOptions& options) {
    ArchiveStoreLayout layout = lay_out_archive_store_by_reference(files, options);
    return {encode_archive_directory(layout.records), std::move(layout.snp)};
}

ArchiveStore make_archive_store(const std::map<std::string, Bytes>& files, const ArchiveStoreOptions& options) {
    return make_archive_store_by_reference(file_pointers(files), options);
}

}  // namespace tessavon::setup::forge
