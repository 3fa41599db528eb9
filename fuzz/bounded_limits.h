// Limits as an installation sets them: the table and the first samples wanted, each within a megabyte, the rest
// of a bank only described.
#pragma once

#include "convert/bank_samples.h"
#include "convert/output_limits.h"

namespace tessavon::setup::fuzz {

inline OutputLimits bank_limits(const char* table) {
    OutputLimits limits = OutputLimits::bounded();
    limits.allow(table, 1 << 20);
    for (std::uint32_t i = 0; i < 8; ++i) limits.allow(sample_name(i), 1 << 20);
    return limits;
}

}  // namespace tessavon::setup::fuzz
