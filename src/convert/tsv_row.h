// The writer of one row of a tab-separated text table.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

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
        if constexpr (std::is_signed_v<T>) {
            out_.append(std::to_string(static_cast<std::int64_t>(value)));
        } else {
            out_.append(std::to_string(static_cast<std::uint64_t>(value)));
        }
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
