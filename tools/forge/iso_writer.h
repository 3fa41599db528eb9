// ISO 9660 images with files in the root directory, and the faults a reader must refuse.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

inline constexpr std::uint64_t iso_sector_bytes = 2048;

// One entry of the root directory.
struct IsoRootEntry {
    IsoRootEntry() = default;
    IsoRootEntry(std::string entry_name, Bytes entry_content, bool is_folder = false)
        : name(std::move(entry_name)), content(std::move(entry_content)), folder(is_folder) {}

    // Written as given when it holds a ";" (a version suffix of its own), else with ";1" appended.
    // Folders take no suffix.
    std::string name;
    Bytes content;
    bool folder = false;
    // Faults: record values that differ from where the content really lies.
    std::optional<std::uint32_t> recorded_sector;
    std::optional<std::uint32_t> recorded_length;
};

struct IsoWriterOptions {
    std::string volume_identifier = "TESSAVON";
    // The first 7 bytes of the descriptor at sector 16 (type, "CD001", version).
    Bytes descriptor_signature = {0x01, 'C', 'D', '0', '0', '1', 0x01};
    // Root directory length stored in the descriptor and reserved in the image (zero-filled past
    // the records).
    std::optional<std::uint32_t> root_directory_length;
    // Store the length of the records themselves instead of whole sectors.
    bool exact_root_directory_length = false;
    // Extra directory records written byte for byte after the regular ones.
    std::vector<Bytes> extra_records;
    // Fill the rest of the first directory sector with zeros, so the records go on in the next
    // sector.
    bool pad_first_directory_sector = false;
    // Keep the entries in the given order instead of sorting them by name.
    bool keep_entry_order = false;
};

// The whole image in memory.
Bytes make_iso_image(const std::vector<IsoRootEntry>& entries, const IsoWriterOptions& options = {});

// The same image written to a file, entry by entry.
void write_iso_image(const std::filesystem::path& path, const std::vector<IsoRootEntry>& entries,
                     const IsoWriterOptions& options = {});

// The size in bytes of the image that the same entries and options give.
std::uint64_t iso_image_size(const std::vector<IsoRootEntry>& entries, const IsoWriterOptions& options = {});

// One directory record as a reader sees it (length byte, extent, data length, identifier).
Bytes make_directory_record(std::string_view identifier, std::uint32_t sector, std::uint32_t length,
                            bool folder = false);

}  // namespace tessavon::setup::forge
