// Steam's binary VDF: the typed key-value tree of shortcuts.vdf, read strictly and written back byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup {

struct VdfNode;

// The children of a map, in file order; keys may repeat, as the format allows.
using VdfMap = std::vector<VdfNode>;

struct VdfNode {
    std::string key;  // UTF-8
    std::variant<VdfMap, std::string, std::int32_t> value;
};

// Reads a whole file: the nodes of the top map up to its end mark, which must be the last byte. Every tag must be
// a map (0x00), a UTF-8 string (0x01), a 32-bit integer (0x02) or a map's end (0x08); anything else, or bytes
// that run out, fail with "Unreadable Steam shortcut file". Writing the result gives back the same bytes.
VdfMap parse_binary_vdf(ByteView bytes);

Bytes binary_vdf(const VdfMap& top);

}  // namespace tessavon::setup
