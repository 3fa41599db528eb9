// The lock file of an installation folder: its existence keeps a second setup out.
#include "install/install_lock.h"

#include <system_error>

#include "core/text.h"
#include "platform/lock_file.h"

namespace tessavon::setup {

// Holds a folder by creating a file in it and keeping its handle until release closes and deletes
// it. The destructor calls release too; a negative handle_ makes a second call do nothing.
InstallLock::InstallLock(const std::filesystem::path& folder) : lock_path_(folder / ".tessavon-setup.lock") {
    handle_ = platform::create_exclusive_file(
        lock_path_,
        "Another setup is using this folder, or an interrupted setup left .tessavon-setup.lock. Close the other "
        "setup before removing a stale lock.");
}

InstallLock::~InstallLock() { release(); }

std::string InstallLock::release() {
    if (handle_ < 0) return {};
    platform::close_file(handle_);
    // Cleared before the removal, so a failed deletion is not tried again by the destructor.
    handle_ = -1;
    std::error_code error;
    std::filesystem::remove(lock_path_, error);
    if (!error) return {};
    return path_in_message(lock_path_) + ": " + error.message();
}

}  // namespace tessavon::setup
