// File attributes on Linux are the permission bits; a hidden file is one whose name says so.
#include "platform/file_attributes.h"

namespace fs = std::filesystem;

namespace tessavon::setup::platform {

std::uint32_t file_attributes(const fs::path& path) {
    return static_cast<std::uint32_t>(fs::symlink_status(path).permissions() & fs::perms::mask);
}

bool is_hidden(std::uint32_t) {
    return false;
}

bool may_be_hidden_backup(std::uint32_t) {
    return true;
}

void hide_backup(const fs::path&, std::uint32_t) {}

void restore_file_attributes(const fs::path& path, std::uint32_t attributes, std::error_code& error) {
    fs::permissions(path, static_cast<fs::perms>(attributes) & fs::perms::mask, error);
}

void unhide_restored_backup(const fs::path&) {}

bool is_read_only(std::uint32_t) {
    return false;
}

void remove_own_file(const fs::path& path, std::error_code& error) {
    fs::remove(path, error);
}

void clear_read_only(const fs::path&) {}

}  // namespace tessavon::setup::platform
