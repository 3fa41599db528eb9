// FFmpeg's "adpcm_psx" decoder, an independent decoder of the ADPCM we read and write.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/bytes.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace tessavon::setup::forge {

// FFmpeg predicts with a truncating division and keeps unclamped history, so its output is close
// to ours but not equal. Packets are whole blocks; each channel's part of a packet is `block_align`
// / channels bytes, so `block_align` 2048 reads the streamed audio layout.
class PsxReferenceDecoder {
public:
    PsxReferenceDecoder(int channels, int block_align);
    ~PsxReferenceDecoder();
    PsxReferenceDecoder(const PsxReferenceDecoder&) = delete;
    PsxReferenceDecoder& operator=(const PsxReferenceDecoder&) = delete;

    // Decodes one packet from a fresh state and appends its samples, interleaved, to `out`.
    void decode(ByteView adpcm, std::vector<std::int16_t>& out);
    std::vector<std::int16_t> decode(ByteView adpcm);

private:
    void release();

    int channels_;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
};

}  // namespace tessavon::setup::forge
