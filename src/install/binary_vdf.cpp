// Binary VDF: each node is a tag byte, a NUL-terminated key and a value; a map's children end with 0x08.
#include "install/binary_vdf.h"

#include "core/error.h"
#include "core/text.h"

namespace tessavon::setup {
namespace {

// Converts between shortcut bytes and a tree of nodes. parse_binary_vdf runs one Reader from the
// first byte to the last: map calls itself for nested maps, and its byte, text and integer reads
// all advance the shared offset_, so they must happen in the order the format stores them. Each
// failed check gives the same message. In the other direction, append_map walks the tree and emits
// the same tags.
constexpr std::uint8_t tag_map = 0x00;
constexpr std::uint8_t tag_string = 0x01;
constexpr std::uint8_t tag_int32 = 0x02;
constexpr std::uint8_t tag_map_end = 0x08;

// Steam writes a handful of levels; the cap keeps a hostile file from exhausting the stack.
constexpr int max_depth = 32;
// shortcuts.vdf holds a few kilobytes per game; nothing real comes near this.
constexpr std::uint64_t max_file_bytes = 64ULL << 20;

constexpr const char* unreadable = "Unreadable Steam shortcut file";

class Reader {
public:
    explicit Reader(ByteView bytes) : bytes_(bytes) {}

    VdfMap map(int depth) {
        // The top map is depth 0, so 32 levels nested in it pass and a 33rd fails.
        require(depth <= max_depth, unreadable);
        VdfMap children;
        for (;;) {
            std::uint8_t tag = byte();
            // An end mark has no key, so it is tested before text() would read one.
            if (tag == tag_map_end) return children;
            VdfNode node{text(), {}};
            if (tag == tag_map) {
                node.value = map(depth + 1);
            } else if (tag == tag_string) {
                node.value = text();
            } else if (tag == tag_int32) {
                require(extent_fits(bytes_.size(), offset_, 4), unreadable);
                // The four bytes are reinterpreted as signed: FF FF FF FF becomes -1.
                node.value = static_cast<std::int32_t>(read_u32le(bytes_, offset_));
                offset_ += 4;
            } else {
                throw SetupError(unreadable);
            }
            children.push_back(std::move(node));
        }
    }

    bool at_end() const { return offset_ == bytes_.size(); }

private:
    std::uint8_t byte() {
        require(offset_ < bytes_.size(), unreadable);
        return read_u8(bytes_, offset_++);
    }

    std::string text() {
        std::uint64_t end = offset_;
        while (end < bytes_.size() && read_u8(bytes_, end) != 0) ++end;
        require(end < bytes_.size(), unreadable);
        std::string value(as_text(subview(bytes_, offset_, end - offset_)));
        require(is_valid_utf8(value), unreadable);
        // Passes the NUL as well: "ab" starting at offset 5 ends at 7, and reading goes on at 8.
        offset_ = end + 1;
        return value;
    }

    ByteView bytes_;
    std::uint64_t offset_ = 0;
};

void append_text(Bytes& out, const std::string& text) {
    // A NUL inside the text would end it early when read back, and its remainder would be taken
    // for the next tag.
    require(text.find('\0') == std::string::npos, "A Steam shortcut text cannot hold a NUL character");
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void append_map(Bytes& out, const VdfMap& map) {
    for (const VdfNode& node : map) {
        if (const auto* child = std::get_if<VdfMap>(&node.value)) {
            out.push_back(tag_map);
            append_text(out, node.key);
            append_map(out, *child);
        } else if (const auto* text = std::get_if<std::string>(&node.value)) {
            out.push_back(tag_string);
            append_text(out, node.key);
            append_text(out, *text);
        } else {
            out.push_back(tag_int32);
            append_text(out, node.key);
            append_u32le(out, static_cast<std::uint32_t>(std::get<std::int32_t>(node.value)));
        }
    }
    // Written for the top map too, so an empty tree becomes the single byte 0x08.
    out.push_back(tag_map_end);
}

}  // namespace

VdfMap parse_binary_vdf(ByteView bytes) {
    require(bytes.size() <= max_file_bytes, unreadable);
    Reader reader(bytes);
    VdfMap top = reader.map(0);
    // Bytes after the top map's end have no place in the tree and would be lost on writing it
    // back.
    require(reader.at_end(), unreadable);
    return top;
}

Bytes binary_vdf(const VdfMap& top) {
    Bytes out;
    append_map(out, top);
    return out;
}

}  // namespace tessavon::setup
