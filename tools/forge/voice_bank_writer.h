// Voice banks of both versions, with facial tracks and, for version 2, parts kept in a streamed file.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

struct FacialPose {
    std::uint32_t a = 0;  // 0 to 7
    std::uint32_t b = 0;  // 0 to 255
    std::uint32_t c = 1;  // nonzero
    float w = 0.5f;       // finite
};

struct FacialTrack {
    std::uint32_t length = 1;       // the nonzero value copied to the output
    std::vector<FacialPose> poses;  // 2 to 65536
};

struct VoiceLine {
    std::uint32_t id = 0;
    Bytes adpcm;  // a whole number of blocks
    std::optional<FacialTrack> facial;
    std::uint32_t rate = 22050;            // version 2 only; version 1 plays at 13230 Hz
    std::optional<std::uint32_t> in_bank;  // version 2: bytes kept in the bank (default all), the rest streamed
    bool empty = false;                    // version 2: an entry with data offset 0 and length 0
};

struct VoiceBankFiles {
    Bytes bank;
    Bytes stream;                        // the streamed file, whole sectors; empty when no line streams
    std::vector<std::uint32_t> entries;  // bank offset of each directory entry
    std::vector<std::uint32_t> facial;   // bank offset of each line's facial track, 0 for none
};

// `version` is 1 or 2.
VoiceBankFiles write_voice_bank(const std::vector<VoiceLine>& lines, int version);

}  // namespace tessavon::setup::forge
