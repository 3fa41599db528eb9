// The game's archive store: the directory "OS.FAT" and the data "OS.SNP", from archive paths and
// bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

inline constexpr std::uint32_t archive_folder_kind = 0x10;
inline constexpr std::uint32_t archive_file_kind = 0x20;
inline constexpr std::uint32_t archive_other_file_kind = 0x21;
inline constexpr std::uint32_t archive_record_bytes = 48;
inline constexpr std::uint32_t snp_sector_bytes = 2048;

// One 48-byte directory record; links are byte offsets into the record table (48 x index), 0 =
// none.
struct ArchiveDirectoryRecord {
    std::string name;  // up to 16 bytes, NUL-padded
    std::uint32_t file_size = 0;
    std::uint32_t first_sector = 0;
    std::uint32_t reserved_sectors = 0;
    std::uint32_t kind = archive_folder_kind;
    std::uint32_t next_link = 0;
    std::uint32_t first_child_link = 0;
};

struct ArchiveDirectoryHeader {
    std::string magic = " fat";
    std::uint32_t version = 65536;
    std::optional<std::uint32_t> record_count;  // the stored count; default the number of records
    std::uint32_t trailing_bytes = 0;           // zeros after the record table
};

struct ArchiveStoreOptions {
    std::string root_name = "ROOT";
    // Folders to create even when no file lies in them ("/archive/empty").
    std::vector<std::string> empty_folders;
    // Sectors reserved after each file beyond what its bytes need.
    std::uint32_t spare_sectors = 0;
    // Every second file gets kind 0x21 instead of 0x20 (the reader treats both alike).
    bool alternate_file_kinds = false;
};

struct ArchiveStoreLayout {
    std::vector<ArchiveDirectoryRecord> records;  // record 0 is the root folder
    Bytes snp;
};

struct ArchiveStore {
    Bytes fat;
    Bytes snp;
};

// Records for the folder tree of the paths (first-child and next links, children in byte order) and
// the data. Paths begin with "/" and name files; their folders are made as needed.
ArchiveStoreLayout lay_out_archive_store(const std::map<std::string, Bytes>& files,
                                         const ArchiveStoreOptions& options = {});

// The "OS.FAT" bytes of the records, as they stand (faults included).
Bytes encode_archive_directory(const std::vector<ArchiveDirectoryRecord>& records,
                               const ArchiveDirectoryHeader& header = {});

ArchiveStore make_archive_store(const std::map<std::string, Bytes>& files, const ArchiveStoreOptions& options = {});

// The same from files the caller keeps, so that gigabytes of movies are not copied on the way.
ArchiveStoreLayout lay_out_archive_store_by_reference(const std::map<std::string, const Bytes*>& files,
                                                      const ArchiveStoreOptions& options = {});
ArchiveStore make_archive_store_by_reference(const std::map<std::string, const Bytes*>& files,
                                             const ArchiveStoreOptions& options = {});

}  // namespace tessavon::setup::forge
