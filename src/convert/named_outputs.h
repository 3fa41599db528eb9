// The outputs of a converter that makes several files, by output name.
#pragma once

#include <map>
#include <string>

#include "core/bytes.h"

namespace tessavon::setup {

using NamedOutputs = std::map<std::string, Bytes>;

}  // namespace tessavon::setup
