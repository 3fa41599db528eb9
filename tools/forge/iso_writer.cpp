// Writing ISO 9660 images: descriptors, path tables, one root directory and the files' sectors.
#include "forge/iso_writer.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace tessavon::setup::forge {
namespace {

// Lays out an ISO 9660 image with a single root directory and sends it out front to back.
// lay_out() settles the entry order, the sector numbers and the directory's bytes; emit_image()
// then passes the parts to a sink that appends to memory or to a file stream. No part is written
// by seeking, so the order of emission has to match the sector numbers below and those in the
// layout. The image size comes from the same layout without emitting anything.
constexpr std::uint32_t descriptor_sector = 16;
constexpr std::uint32_t terminator_sector = 17;
constexpr std::uint32_t l_path_table_sector = 18;
constexpr std::uint32_t m_path_table_sector = 19;
constexpr std::uint32_t root_directory_sector = 20;
// One record for the root: eight fixed bytes, a one-byte identifier and a padding byte.
constexpr std::uint32_t path_table_bytes = 10;

// Every date of the image is the same fixed moment, so images are reproducible.
constexpr std::uint8_t record_date[7] = {104, 1, 1, 0, 0, 0, 0};
constexpr const char* descriptor_date = "2004010100000000";

using Sink = std::function<void(ByteView)>;

// No bytes need no sector, and a single byte needs a whole one.
std::uint64_t sectors_for(std::uint64_t bytes) {
    return (bytes + iso_sector_bytes - 1) / iso_sector_bytes;
}

// Little-endian copy first, then big-endian: 0x0102 becomes 02 01 01 02.
void put_u16_both(Bytes& bytes, std::uint64_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(value);
}

void put_u32_le(Bytes& bytes, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_u32_be(Bytes& bytes, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
}

void put_u32_both(Bytes& bytes, std::uint64_t at, std::uint32_t value) {
    put_u32_le(bytes, at, value);
    put_u32_be(bytes, at + 4, value);
}

// Text longer than the field is cut; shorter text is filled up with spaces, as descriptor fields
// have no NUL.
void put_text(Bytes& bytes, std::uint64_t at, std::uint64_t width, std::string_view text) {
    for (std::uint64_t i = 0; i < width; ++i) bytes[at + i] = i < text.size() ? text[i] : ' ';
}

// File names get version 1 unless they already carry a semicolon; folder names have no version.
std::string recorded_identifier(const IsoRootEntry& entry) {
    if (entry.folder || entry.name.find(';') != std::string::npos) return entry.name;
    return entry.name + ";1";
}

// Where every part of the image lies.
struct Layout {
    // Points into the caller's vector, which must stay alive and unchanged while the layout is
    // used.
    std::vector<const IsoRootEntry*> entries;
    // First sector of the entry at the same index in `entries`.
    std::vector<std::uint32_t> sectors;
    Bytes directory;
    // The length to record, which options can make different from the size of `directory`.
    std::uint32_t directory_length = 0;
    std::uint64_t directory_sectors = 0;
    std::uint64_t total_sectors = 0;
};

void append_record(Bytes& directory, const Bytes& record) {
    std::uint64_t used = directory.size() % iso_sector_bytes;
    // A record may not cross a sector boundary. With 20 bytes left and a record of 34, those 20
    // become zeros and the record opens the next sector.
    if (used + record.size() > iso_sector_bytes) directory.resize(directory.size() + iso_sector_bytes - used, 0);
    directory.insert(directory.end(), record.begin(), record.end());
}

// The whole content of a subfolder, which is written as an empty directory of one sector. The
// identifiers are the single bytes 0 and 1; the explicit length of 1 is needed because a zero byte
// would otherwise end the string.
Bytes self_and_parent_records(std::uint32_t self, std::uint32_t parent) {
    Bytes records = make_directory_record(std::string_view("\0", 1), self, iso_sector_bytes, true);
    Bytes up = make_directory_record(std::string_view("\1", 1), parent, iso_sector_bytes, true);
    records.insert(records.end(), up.begin(), up.end());
    return records;
}

// The directory's records depend on the sectors of the files, which depend on the directory's size:
// the records have a fixed size, so the directory is measured with placeholder sectors first.
Bytes directory_records(const Layout& layout, const IsoWriterOptions& options, std::uint32_t directory_length) {
    Bytes directory;
    append_record(directory,
                  make_directory_record(std::string_view("\0", 1), root_directory_sector, directory_length, true));
    append_record(directory,
                  make_directory_record(std::string_view("\1", 1), root_directory_sector, directory_length, true));
    // Leaves the self and parent records alone in the first sector, so the entries start in the
    // second.
    if (options.pad_first_directory_sector) directory.resize(iso_sector_bytes, 0);
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const IsoRootEntry& entry = *layout.entries[i];
        std::uint32_t length = entry.folder ? iso_sector_bytes : static_cast<std::uint32_t>(entry.content.size());
        // Overrides change what the record says, not where the content is written.
        append_record(directory, make_directory_record(recorded_identifier(entry),
                                                       entry.recorded_sector.value_or(layout.sectors[i]),
                                                       entry.recorded_length.value_or(length), entry.folder));
    }
    // These go in byte for byte, without the boundary padding of append_record().
    for (const Bytes& record : options.extra_records) directory.insert(directory.end(), record.begin(), record.end());
    return directory;
}

Layout lay_out(const std::vector<IsoRootEntry>& entries, const IsoWriterOptions& options) {
    Layout layout;
    for (const IsoRootEntry& entry : entries) layout.entries.push_back(&entry);
    if (!options.keep_entry_order) {
        // Compares names before any version is added. Entries with equal names keep the order in
        // which they were given.
        std::stable_sort(layout.entries.begin(), layout.entries.end(),
                         [](const IsoRootEntry* a, const IsoRootEntry* b) { return a->name < b->name; });
    }
    // The measuring pass reads a sector for every entry, so the placeholders must exist before it.
    layout.sectors.assign(layout.entries.size(), 0);

    std::uint64_t measured = directory_records(layout, options, 0).size();
    std::uint64_t natural_length = sectors_for(measured) * iso_sector_bytes;
    // Records the measured size or the same rounded up to whole sectors; an explicit length
    // replaces either.
    std::uint64_t stored = options.exact_root_directory_length ? measured : natural_length;
    if (options.root_directory_length) stored = *options.root_directory_length;
    // Taking the larger value means a longer recorded length reserves more sectors, while a
    // shorter one does not let files overlap the records.
    layout.directory_sectors = sectors_for(std::max(measured, stored));
    layout.directory_length = static_cast<std::uint32_t>(stored);

    // With a one-sector directory the first entry starts at sector 21. An empty file takes no
    // sector and shares its number with the entry after it.
    std::uint64_t next = root_directory_sector + layout.directory_sectors;
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const IsoRootEntry& entry = *layout.entries[i];
        layout.sectors[i] = static_cast<std::uint32_t>(next);
        next += entry.folder ? 1 : sectors_for(entry.content.size());
    }
    if (next > UINT32_MAX) throw std::invalid_argument("ISO image too large for 32-bit sectors");
    layout.total_sectors = next;
    // The second pass has the real sectors and length; it gives the same size as the first,
    // because these fields have a fixed width.
    layout.directory = directory_records(layout, options, layout.directory_length);
    return layout;
}

Bytes primary_descriptor(const Layout& layout, const IsoWriterOptions& options) {
    Bytes sector(iso_sector_bytes, 0);
    std::copy_n(options.descriptor_signature.begin(), std::min<std::size_t>(7, options.descriptor_signature.size()),
                sector.begin());
    put_text(sector, 8, 32, "PLAYSTATION");
    put_text(sector, 40, 32, options.volume_identifier);
    put_u32_both(sector, 80, static_cast<std::uint32_t>(layout.total_sectors));
    put_u16_both(sector, 120, 1);
    put_u16_both(sector, 124, 1);
    put_u16_both(sector, 128, iso_sector_bytes);
    put_u32_both(sector, 132, path_table_bytes);
    put_u32_le(sector, 140, l_path_table_sector);
    put_u32_be(sector, 148, m_path_table_sector);
    // A copy of the root's own record. Its 34 bytes fill 156 to 189, right up to the text fields
    // blanked below.
    Bytes root = make_directory_record(std::string_view("\0", 1), root_directory_sector, layout.directory_length, true);
    std::copy(root.begin(), root.end(), sector.begin() + 156);
    for (std::uint64_t at = 190; at < 813; ++at) sector[at] = ' ';
    // A date takes 17 bytes, 16 digits and a zone byte left at zero, hence the steps 813, 830, 847
    // and 864. Sixteen zero digits mark the last two as not specified.
    for (std::uint64_t at : {813, 830}) put_text(sector, at, 16, descriptor_date);
    for (std::uint64_t at : {847, 864}) put_text(sector, at, 16, "0000000000000000");
    sector[881] = 1;
    return sector;
}

Bytes terminator() {
    Bytes sector(iso_sector_bytes, 0);
    const std::uint8_t signature[7] = {0xFF, 'C', 'D', '0', '0', '1', 0x01};
    std::copy(std::begin(signature), std::end(signature), sector.begin());
    return sector;
}

Bytes path_table(bool big_endian) {
    Bytes sector(iso_sector_bytes, 0);
    // Length of the root's identifier, whose single zero byte is already there.
    sector[0] = 1;
    if (big_endian) {
        put_u32_be(sector, 2, root_directory_sector);
        // The root is its own parent, directory number 1. As a 16-bit value at offset 6, its low
        // byte comes second here and first in the little-endian table.
        sector[7] = 1;
    } else {
        put_u32_le(sector, 2, root_directory_sector);
        sector[6] = 1;
    }
    return sector;
}

// The sector count must cover the bytes, since the padding is an unsigned difference. Zeros go out
// in pieces of at most one sector from a shared buffer.
void emit_padded(const Sink& sink, ByteView bytes, std::uint64_t sectors) {
    sink(bytes);
    static const Bytes zeros(iso_sector_bytes, 0);
    std::uint64_t padding = sectors * iso_sector_bytes - bytes.size();
    for (; padding > 0; padding -= std::min<std::uint64_t>(padding, iso_sector_bytes)) {
        sink(ByteView(zeros.data(), std::min<std::uint64_t>(padding, iso_sector_bytes)));
    }
}

void emit_image(const std::vector<IsoRootEntry>& entries, const IsoWriterOptions& options, const Sink& sink) {
    Layout layout = lay_out(entries, options);
    // The sectors before the first descriptor are all zeros.
    emit_padded(sink, ByteView(), descriptor_sector);
    sink(primary_descriptor(layout, options));
    sink(terminator());
    sink(path_table(false));
    sink(path_table(true));
    emit_padded(sink, layout.directory, layout.directory_sectors);
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const IsoRootEntry& entry = *layout.entries[i];
        if (entry.folder) {
            emit_padded(sink, self_and_parent_records(layout.sectors[i], root_directory_sector), 1);
        } else {
            emit_padded(sink, entry.content, sectors_for(entry.content.size()));
        }
    }
}

}  // namespace

Bytes make_directory_record(std::string_view identifier, std::uint32_t sector, std::uint32_t length, bool folder) {
    // 33 fixed bytes plus the identifier, padded to an even size: a four-character identifier
    // gives 33 + 4 + 1 = 38.
    std::uint64_t size = 33 + identifier.size() + (identifier.size() % 2 == 0 ? 1 : 0);
    // The record's size is stored in a single byte.
    if (size > 255) throw std::invalid_argument("ISO identifier too long");
    Bytes record(size, 0);
    record[0] = static_cast<std::uint8_t>(size);
    put_u32_both(record, 2, sector);
    put_u32_both(record, 10, length);
    std::copy(std::begin(record_date), std::end(record_date), record.begin() + 18);
    record[25] = folder ? 0x02 : 0x00;
    put_u16_both(record, 28, 1);
    record[32] = static_cast<std::uint8_t>(identifier.size());
    std::copy(identifier.begin(), identifier.end(), record.begin() + 33);
    return record;
}

Bytes make_iso_image(const std::vector<IsoRootEntry>& entries, const IsoWriterOptions& options) {
    Bytes image;
    // Runs the layout once more just for the size, so that the appends need no reallocation.
    image.reserve(iso_image_size(entries, options));
    emit_image(entries, options, [&](ByteView bytes) { image.insert(image.end(), bytes.begin(), bytes.end()); });
    return image;
}

void write_iso_image(const std::filesystem::path& path, const std::vector<IsoRootEntry>& entries,
                     const IsoWriterOptions& options) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) throw std::runtime_error("Cannot write " + path.string());
    emit_image(entries, options, [&](ByteView bytes) {
        stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    });
    // Closing flushes what is still buffered. The stream keeps its error state, so the one check
    // after this also catches failures of earlier writes.
    stream.close();
    if (!stream) throw std::runtime_error("Could not finish writing " + path.string());
}

std::uint64_t iso_image_size(const std::vector<IsoRootEntry>& entries, const IsoWriterOptions& options) {
    return lay_out(entries, options).total_sectors * iso_sector_bytes;
}

}  // namespace tessavon::setup::forge
