// What --help and --version print.
#pragma once

#include <string>

namespace tessavon::setup {

// The modes and options, as the README lists them.
std::string usage_text();

// "tessavon-setup " and the program's version, one line.
std::string version_text();

}  // namespace tessavon::setup
