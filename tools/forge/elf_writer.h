// 32-bit little-endian MIPS ELF executables with loadable segments at chosen virtual addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

inline constexpr std::uint32_t elf_loadable_segment = 1;  // PT_LOAD

struct ElfSegment {
    std::uint32_t virtual_address = 0;
    Bytes content;                  // the segment's file bytes
    std::uint32_t memory_size = 0;  // 0: the content's size
    std::uint32_t type = elf_loadable_segment;
    std::uint32_t flags = 7;  // read, write, execute
};

struct ElfOptions {
    std::uint32_t entry = 0x00100008;
    // Faults: identification bytes 4 (class) and 5 (data), and the program header size and count
    // fields.
    std::uint8_t elf_class = 1;
    std::uint8_t data_encoding = 1;
    std::optional<std::uint16_t> program_header_size;
    std::optional<std::uint16_t> program_header_count;
};

// Builds an executable segment by segment; tables can then be placed at virtual addresses.
class ElfWriter {
public:
    explicit ElfWriter(ElfOptions options = {}) : options_(options) {}

    // A zero-filled segment of `size` bytes at `virtual_address`; returns its index.
    std::size_t add_segment(std::uint32_t virtual_address, std::uint32_t size,
                            std::uint32_t type = elf_loadable_segment);
    std::size_t add_segment(ElfSegment segment);

    // Copies bytes into the first loadable segment that holds the whole range (std::out_of_range
    // when none does).
    void place(std::uint32_t virtual_address, ByteView bytes);
    void place_u16(std::uint32_t virtual_address, std::uint16_t value);
    void place_u32(std::uint32_t virtual_address, std::uint32_t value);

    std::vector<ElfSegment>& segments() { return segments_; }
    const std::vector<ElfSegment>& segments() const { return segments_; }
    ElfOptions& options() { return options_; }

    // Header, program headers, then each segment's bytes at a 16-byte aligned file offset.
    Bytes write() const;

private:
    ElfOptions options_;
    std::vector<ElfSegment> segments_;
};

}  // namespace tessavon::setup::forge
