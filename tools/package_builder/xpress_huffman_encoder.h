// Our LZ77+Huffman encoder: the stream that the package's decoder (and the Windows Compression API) reads.
#pragma once

#include "core/bytes.h"

namespace tessavon::setup {

// One stream for the whole input: hash-chain match finding with one step of lazy evaluation, and a new
// Huffman table for every 65536 bytes of input (no match crosses such a boundary). The result may be
// larger than the input for data that does not compress; the caller then stores the input instead.
Bytes encode_xpress_huffman(ByteView input);

}  // namespace tessavon::setup
