// Copies the speech engine's projection tables out of the boot executable by virtual address.
#include "convert/speech_normalization.h"

#include "core/error.h"

namespace tessavon::setup {
namespace {

// Gathers tables that sit at fixed virtual addresses in a 32-bit little-endian ELF into one
// output. The converter checks the ELF header, follows three descriptors to their tables, then
// adds the fixed blocks. Each read goes through segment_bytes, which maps an address to a file
// view and relies on those header checks.
constexpr std::uint32_t descriptor_address = 0x341E68;
constexpr std::uint32_t row_bytes = 10 * 4;

struct FixedBlock {
    std::uint32_t address;
    std::uint32_t length;
};
constexpr FixedBlock fixed_blocks[] = {{0x340CB8, 84}, {0x340D10, 84}, {0x340D88, 1412}};

void append_view(Bytes& out, ByteView view) {
    out.insert(out.end(), view.begin(), view.end());
}

}  // namespace

ByteView segment_bytes(ByteView executable, std::uint32_t address, std::uint32_t length) {
    std::uint64_t headers = read_u32le(executable, 28);
    std::uint32_t count = read_u16le(executable, 44);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t header = headers + 32 * std::uint64_t{i};
        if (read_u32le(executable, header) != 1) continue;
        std::uint64_t start = read_u32le(executable, header + 8);
        // This is the segment's size in the file, not in memory, so an address in a zero-filled
        // tail finds no match.
        std::uint64_t size = read_u32le(executable, header + 16);
        // The 64-bit sums cannot wrap. With start 0x100000 and file offset 0x80, address 0x100010
        // maps to file offset 0x90.
        if (address >= start && start + size >= std::uint64_t{address} + length) {
            return subview(executable, address - start + read_u32le(executable, header + 4), length);
        }
    }
    throw SetupError("Speech table outside ELF");
}

Bytes convert_speech_normalization(ByteView executable) {
    require(fixed_string(executable, 1, 3) == "ELF" && read_u8(executable, 4) == 1 && read_u8(executable, 5) == 1,
            "Expected 32-bit ELF");
    require(read_u16le(executable, 42) == 32 && read_u16le(executable, 44) <= 128, "Invalid ELF segments");
    Bytes out;
    // 16 header bytes, 2 * 840 + 40 table bytes and 1580 fixed block bytes.
    out.reserve(3316);
    append_view(out, as_bytes("LSN1"));
    append_u32le(out, 1);
    append_u32le(out, 21);
    append_u32le(out, 10);
    for (std::uint32_t t = 0; t < 3; ++t) {
        // A descriptor is a 32-bit table address, then 16-bit row and column counts.
        ByteView descriptor = segment_bytes(executable, descriptor_address + 8 * t, 8);
        std::uint32_t rows = read_u16le(descriptor, 4);
        std::uint32_t columns = read_u16le(descriptor, 6);
        require(rows == (t < 2 ? 21u : 1u) && columns == 10, "Unsupported speech projection");
        append_view(out, segment_bytes(executable, read_u32le(descriptor, 0), rows * row_bytes));
    }
    for (const FixedBlock& block : fixed_blocks)
        append_view(out, segment_bytes(executable, block.address, block.length));
    return out;
}

}  // namespace tessavon::setup
