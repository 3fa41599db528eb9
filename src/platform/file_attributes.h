// A file's attributes, remembered before it is moved aside as a backup and given back when it is put back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace tessavon::setup::platform {

// The attributes of a file that has none of its own (FILE_ATTRIBUTE_NORMAL).
inline constexpr std::uint32_t normal_file_attributes = 128;

// The file's attributes as GetFileAttributesW gives them on Windows; its permission bits here, read without
// following a link. Fails with the file-system error for "status".
std::uint32_t file_attributes(const std::filesystem::path& path);

// True when the attributes make a file hidden: never here, where a file is hidden by its name.
bool is_hidden(std::uint32_t attributes);

// True when a file with these attributes may be a backup that hide_backup hid: one with the hidden attribute on
// Windows; any file here, where backups are hidden by their names.
bool may_be_hidden_backup(std::uint32_t attributes);

// Gives a backup the remembered attributes of its previous file plus the hidden attribute. Hiding is a courtesy,
// so a failure is ignored. Here a backup is hidden by its name alone and the rename kept its permission bits.
void hide_backup(const std::filesystem::path& backup, std::uint32_t attributes);

// Sets a file's attributes to what file_attributes gave before (so a backup put back is no longer hidden).
void restore_file_attributes(const std::filesystem::path& path, std::uint32_t attributes, std::error_code& error);

// A backup put back by the recovery of an interrupted run, whose journal says only whether the previous file was
// hidden: the hidden attribute that hide_backup added goes, the others are the previous file's already. Nothing
// here, where hiding changed nothing.
void unhide_restored_backup(const std::filesystem::path& path);

// True when the attributes make a file read-only for DeleteFileW and for opening it to write (Windows); never here,
// where the permission bits of a file stop neither.
bool is_read_only(std::uint32_t attributes);

// Deletes a file that setup made or moved aside, whatever its attributes: DeleteFileW refuses a read-only file, so
// on Windows that attribute goes first (and comes back when the file still cannot be deleted). A missing file is no
// error.
void remove_own_file(const std::filesystem::path& path, std::error_code& error);

// The same for a backup.
inline void remove_backup(const std::filesystem::path& backup, std::error_code& error) {
    remove_own_file(backup, error);
}

// Takes the read-only attribute off a file setup made (a copy keeps its source's); nothing here. A failure is
// the file-system error for "permissions".
void clear_read_only(const std::filesystem::path& path);

}  // namespace tessavon::setup::platform
