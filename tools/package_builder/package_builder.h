// Building a "TVSETUP1" setup package from a recipe and a folder of runtime files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup {

// One member to pack: its package path and the file that holds its bytes.
struct PackageSource {
    std::string path;
    std::filesystem::path file;
};

// "recipe.json" first, then every file under the runtime folder by its relative path, in byte order.
// Every runtime path must begin with "program/" and be a safe installed path; links are refused.
std::vector<PackageSource> package_sources(const std::filesystem::path& recipe, const std::filesystem::path& runtime);

// The package of the given members, in their order: each compressed as one chunk (or stored when that is not
// smaller) with the digest of its bytes. The result depends only on the members, not on `threads`.
Bytes write_package(const std::vector<PackageSource>& sources, unsigned threads = 0);

// Loads the package as setup does and extracts and verifies every member.
void verify_package(ByteView package);

// Checks the recipe (strict JSON, supported versions, an asset list), writes the package and verifies it.
Bytes build_package(const std::filesystem::path& recipe, const std::filesystem::path& runtime, unsigned threads = 0);

}  // namespace tessavon::setup
