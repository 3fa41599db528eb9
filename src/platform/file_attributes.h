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

// Gives a backup the remembered attributes of its previous file plus the hidden attribute. Hiding is a courtesy,
// so a failure is ignored. Here a backup is hidden by its name alone and the rename kept its permission bits.
void hide_backup(const std::filesystem::path& backup, std::uint32_t attributes);

// Sets a file's attributes to what file_attributes gave before (so a backup put back is no longer hidden).
void restore_file_attributes(const std::filesystem::path& path, std::uint32_t attributes, std::error_code& error);

// A backup put back by the recovery of an interrupted run, whose journal says only whether the previous file was
// hidden: the hidden attribute that hide_backup added goes, the others are the previous file's already. Nothing
// here, where hiding changed nothing.
void unhide_restored_backup(const std::filesystem::path& path);

// Deletes a backup whatever its attributes: DeleteFileW refuses a read-only file, so on Windows that attribute goes
// first. A missing backup is no error.
void remove_backup(const std::filesystem::path& backup, std::error_code& error);

}  // namespace tessavon::setup::platform
