// Writing the ELF header, the program header table and the segments' bytes.
#include "forge/elf_writer.h"

#include <algorithm>
#include <stdexcept>

namespace tessavon::setup::forge {
namespace {

// Builds a 32-bit MIPS executable in memory: segments are collected, bytes are copied into them by
// virtual address, and write() lays out the header, the program header table and the contents.
// place() searches the segments collected so far, so a segment has to be added before anything is
// placed in it. write() changes nothing and reads the segments and options as they stand at the
// call. It works out the file offsets once and uses them for both the table and the padding, which
// keeps the two in agreement.
constexpr std::uint32_t header_bytes = 52;
constexpr std::uint32_t program_header_bytes = 32;
constexpr std::uint32_t segment_alignment = 16;
constexpr std::uint16_t executable_type = 2;  // ET_EXEC
constexpr std::uint16_t mips_machine = 8;     // EM_MIPS

// Rounds up to a multiple of 16: 84 becomes 99 / 16 * 16 = 96, while 96 stays as it is.
std::uint64_t align(std::uint64_t value) {
    return (value + segment_alignment - 1) / segment_alignment * segment_alignment;
}

}  // namespace

std::size_t ElfWriter::add_segment(std::uint32_t virtual_address, std::uint32_t size, std::uint32_t type) {
    ElfSegment segment;
    segment.virtual_address = virtual_address;
    segment.content.assign(size, 0);
    segment.type = type;
    return add_segment(std::move(segment));
}

std::size_t ElfWriter::add_segment(ElfSegment segment) {
    segments_.push_back(std::move(segment));
    return segments_.size() - 1;
}

void ElfWriter::place(std::uint32_t virtual_address, ByteView bytes) {
    for (ElfSegment& segment : segments_) {
        // Skipping lower addresses here keeps the unsigned subtraction below from wrapping to a
        // huge start.
        if (segment.type != elf_loadable_segment || virtual_address < segment.virtual_address) continue;
        std::uint64_t start = virtual_address - segment.virtual_address;
        // A range may end exactly at the segment's end. The sum is 64 bits wide, so an address
        // near the top of the 32-bit range cannot wrap and seem to fit.
        if (start + bytes.size() > segment.content.size()) continue;
        std::copy(bytes.begin(), bytes.end(), segment.content.begin() + static_cast<std::ptrdiff_t>(start));
        return;
    }
    throw std::out_of_range("No ELF segment holds the address range");
}

void ElfWriter::place_u16(std::uint32_t virtual_address, std::uint16_t value) {
    Bytes bytes;
    append_u16le(bytes, value);
    place(virtual_address, bytes);
}

void ElfWriter::place_u32(std::uint32_t virtual_address, std::uint32_t value) {
    Bytes bytes;
    append_u32le(bytes, value);
    place(virtual_address, bytes);
}

Bytes ElfWriter::write() const {
    Bytes elf = {0x7F, 'E', 'L', 'F', options_.elf_class, options_.data_encoding, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    append_u16le(elf, executable_type);
    append_u16le(elf, mips_machine);
    append_u32le(elf, 1);
    append_u32le(elf, options_.entry);
    append_u32le(elf, header_bytes);  // program headers follow the header
    append_u32le(elf, 0);             // no section headers
    append_u32le(elf, 0);
    append_u16le(elf, header_bytes);
    append_u16le(elf, options_.program_header_size.value_or(program_header_bytes));
    // An override changes this field alone; the table below still gets one entry per segment.
    append_u16le(elf, options_.program_header_count.value_or(static_cast<std::uint16_t>(segments_.size())));
    append_u16le(elf, 40);
    append_u16le(elf, 0);
    append_u16le(elf, 0);

    // With one segment the headers take 52 + 32 = 84 bytes, so its content starts at offset 96.
    std::uint64_t offset = align(header_bytes + program_header_bytes * segments_.size());
    std::vector<std::uint64_t> offsets;
    for (const ElfSegment& segment : segments_) {
        offsets.push_back(offset);
        offset = align(offset + segment.content.size());
    }
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const ElfSegment& segment = segments_[i];
        std::uint32_t file_size = static_cast<std::uint32_t>(segment.content.size());
        append_u32le(elf, segment.type);
        append_u32le(elf, static_cast<std::uint32_t>(offsets[i]));
        append_u32le(elf, segment.virtual_address);
        append_u32le(elf, segment.virtual_address);
        append_u32le(elf, file_size);
        // A memory size of 0, or one below the content's size, is raised to the file size.
        append_u32le(elf, std::max(segment.memory_size, file_size));
        append_u32le(elf, segment.flags);
        append_u32le(elf, segment_alignment);
    }
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        // This pads with zeros and cannot cut anything off, because an offset is never below the
        // end of what precedes it.
        elf.resize(offsets[i], 0);
        elf.insert(elf.end(), segments_[i].content.begin(), segments_[i].content.end());
    }
    return elf;
}

}  // namespace tessavon::setup::forge
