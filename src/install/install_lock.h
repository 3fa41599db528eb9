// The lock file that admits one setup per installation folder.
#pragma once

#include <filesystem>

namespace tessavon::setup {

class InstallLock {
public:
    explicit InstallLock(const std::filesystem::path& folder);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    const std::filesystem::path& lock_path() const { return lock_path_; }

private:
    std::filesystem::path lock_path_;
    int handle_ = -1;
};

}  // namespace tessavon::setup
