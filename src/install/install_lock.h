// The lock file that admits one setup per installation folder.
#pragma once

#include <filesystem>
#include <string>

namespace tessavon::setup {

class InstallLock {
public:
    explicit InstallLock(const std::filesystem::path& folder);
    // Releases the lock when release() was not called; a failure is dropped here.
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    const std::filesystem::path& lock_path() const { return lock_path_; }

    // Closes and deletes the lock file; returns the lock path and the system's text when it could not be deleted
    // (the next setup would refuse the folder), or empty. A released lock does nothing more.
    std::string release();

private:
    std::filesystem::path lock_path_;
    int handle_ = -1;
};

}  // namespace tessavon::setup
