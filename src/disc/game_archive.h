// Members of a game archive (".a" file).
#pragma once

#include <map>
#include <string>

#include "core/bytes.h"

namespace tessavon::setup {

// Member name to bytes, in byte-wise name order.
using ArchiveMembers = std::map<std::string, Bytes>;

ArchiveMembers parse_archive(ByteView archive);

}  // namespace tessavon::setup
