// The writer of one row of a tab-separated text table.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace tessavon::setup {

class TsvRow {
public:
    explicit TsvRow(std::string& out) : out_(out) {}

    TsvRow& field(std::string_view text) {
        separate();
        out_.append(text);
        return *this;
    }
    TsvRow& field(const char* text) { return field(std::string_view(text)); }

    // Unsigned fields take unsigned values, signed 32-bit fields signed ones; the type decides the sign.
    template <std::integral T>
    TsvRow& field(T value) {
        separate();
        // Widened first so every signed field is sign-extended; to_chars is locale-independent.
        char digits[24];
        std::to_chars_result result{};
        if constexpr (std::is_signed_v<T>) {
            result = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value));
        } else {
            result = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(value));
        }
        out_.append(digits, result.ptr);
        return *this;
    }

    void end() { out_.push_back('\n'); }

private:
    void separate() {
        if (!first_) out_.push_back('\t');
        first_ = false;
    }

    std::string& out_;
    bool first_ = true;
};

}  // namespace tessavon::setup
