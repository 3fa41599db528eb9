// The writer of one row of a tab-separated text table.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "convert/output_limits.h"

namespace tessavon::setup {

class TsvRow {
public:
    explicit TsvRow(std::string& out) : out_(out) {}
    // The row's end checks the text against its limit.
    explicit TsvRow(TextOutput& out) : out_(out.text), limit_(out.limit), name_(out.name) {}

    TsvRow& field(std::string_view text) {
        separate();
        out_.append(text);
        return *this;
    }
    TsvRow& field(const char* text) { return field(std::string_view(text)); }

    // Unsigned fields take unsigned values, signed 32-bit fields signed ones; the type decides the sign.
    template <std::integral T>
    TsvRow& field(T value) {
        // The separator and the digits go in with one append; to_chars is locale-independent.
        char text[24];
        char* end = text;
        if (!first_) *end++ = '\t';
        first_ = false;
        // Widened first so every signed field is sign-extended.
        if constexpr (std::is_signed_v<T>) {
            end = std::to_chars(end, text + sizeof text, static_cast<std::int64_t>(value)).ptr;
        } else {
            end = std::to_chars(end, text + sizeof text, static_cast<std::uint64_t>(value)).ptr;
        }
        out_.append(text, end);
        return *this;
    }

    void end() {
        out_.push_back('\n');
        check_output_size(out_.size(), limit_, name_);
    }

private:
    void separate() {
        if (!first_) out_.push_back('\t');
        first_ = false;
    }

    std::string& out_;
    std::uint64_t limit_ = no_output_limit;
    std::string_view name_;
    bool first_ = true;
};

}  // namespace tessavon::setup
