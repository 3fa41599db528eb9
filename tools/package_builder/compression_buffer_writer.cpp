// One-chunk Compression API buffers: header with its CRC-32 check byte, then the chunk length and bytes.
#include "package_builder/compression_buffer_writer.h"

#include "core/error.h"
#include "package/compression_buffer.h"
#include "package_builder/xpress_huffman_encoder.h"

namespace tessavon::setup {
namespace {

void append_u64le(Bytes& bytes, std::uint64_t value) {
    append_u32le(bytes, static_cast<std::uint32_t>(value));
    append_u32le(bytes, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace

Bytes compression_header(std::uint64_t size, std::uint64_t chunk_size) {
    Bytes header(compression_signature.begin(), compression_signature.end());
    header.push_back(compression_header_bytes);
    header.push_back(0);
    header.push_back(0);  // check byte, filled in below
    header.push_back(compression_algorithm_xpress_huffman);
    append_u64le(header, size);
    append_u64le(header, chunk_size);
    header[compression_check_offset] = compression_header_check(header);
    return header;
}

Bytes compress_buffer(ByteView data) {
    require(data.size() <= 0xFFFFFFFFu, "Setup package file is too large to compress");
    Bytes buffer = compression_header(data.size(), data.size());
    if (data.empty()) return buffer;
    Bytes stream = encode_xpress_huffman(data);
    // A chunk as long as its decoded size counts as stored, so a compressed chunk must be strictly shorter.
    ByteView chunk = stream.size() < data.size() ? ByteView(stream) : data;
    append_u32le(buffer, static_cast<std::uint32_t>(chunk.size()));
    buffer.insert(buffer.end(), chunk.begin(), chunk.end());
    return buffer;
}

}  // namespace tessavon::setup
