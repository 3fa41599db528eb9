// The package of runtime files and the recipe carried inside the setup executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/install_options.h"

namespace tessavon::setup {

struct PackageMember {
    std::string path;
    std::string sha256;
    std::uint64_t size = 0;
    ByteView data;  // stored data, framing included, inside the package's own copy
};

class SetupPackage {
public:
    // Loads the package embedded in the executable.
    SetupPackage();
    // Loads a package from bytes (copied), with every check of the embedded one.
    explicit SetupPackage(ByteView resource);
    SetupPackage(const SetupPackage&) = delete;
    SetupPackage& operator=(const SetupPackage&) = delete;

    const std::vector<PackageMember>& members() const { return members_; }
    // The member's uncompressed bytes, verified against its recorded digest.
    Bytes extract(const std::string& path) const;

private:
    void load();
    Bytes bytes_;
    std::vector<PackageMember> members_;
};

// The installed relative path of a member for a platform, or none when it is not installed there.
std::optional<std::string> installed_name(const std::string& path, Platform platform);

}  // namespace tessavon::setup
