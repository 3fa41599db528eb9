// Where a repair keeps the owned files the player changed, before it replaces them.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "install/transaction.h"

namespace tessavon::setup {

// "setup-repair-" and the time in UTC, as 20270102T204512Z: sorts by time, and valid in a Windows name.
std::string repair_folder_name(std::chrono::system_clock::time_point time);

// The repair folder of one run, made only when the first file is moved into it. Each moved file keeps its path
// relative to the installation folder, so a player finds it where they would look.
class RepairFolder {
public:
    RepairFolder(const std::filesystem::path& installation_folder, std::chrono::system_clock::time_point time);

    // Keeps the file at `target` (below the installation folder) in the repair folder through the transaction:
    // the keeping goes with a rollback, and the target itself is then free to be replaced.
    void keep(InstallTransaction& transaction, const std::filesystem::path& target);

    // The moved files' paths relative to the installation folder, with "/", in the order they were moved.
    const std::vector<std::string>& moved() const { return moved_; }
    // Empty until a file was moved.
    const std::filesystem::path& folder() const { return folder_; }

    // Adds "repaired" and, when a file was moved, "repair_folder" to an install result.
    void describe(Json& result) const;

private:
    std::filesystem::path installation_folder_;
    std::string name_;
    std::filesystem::path folder_;
    std::vector<std::string> moved_;
};

}  // namespace tessavon::setup
