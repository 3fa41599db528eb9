// How large the outputs of one conversion may grow: the sizes the recipe gives them. A conversion stops as soon as
// an output would outgrow its size, so that a damaged or hostile source fails fast and small.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tessavon::setup {

inline constexpr std::uint64_t no_output_limit = std::numeric_limits<std::uint64_t>::max();

// An output would be larger than its limit, so it cannot be the one the recipe expects. The installation turns
// this into its digest mismatch; `output()` names the output of a converter that makes several, else is empty.
class OutputTooLarge : public SetupError {
public:
    explicit OutputTooLarge(std::string output)
        : SetupError("Converter output exceeds its expected size: " + output), output_(std::move(output)) {}
    const std::string& output() const { return output_; }

private:
    std::string output_;
};

// Throws OutputTooLarge(name) when `size` is above `limit`.
inline void check_output_size(std::uint64_t size, std::uint64_t limit, std::string_view name = {}) {
    if (size > limit) throw OutputTooLarge(std::string(name));
}

// The outputs a converter that makes several should make, and how large each may be. By default every output is
// wanted and none is limited; once bounded, only the outputs allowed are made, and the work that only other
// outputs need is skipped.
class OutputLimits {
public:
    OutputLimits() = default;

    static OutputLimits bounded() {
        OutputLimits limits;
        limits.bounded_ = true;
        return limits;
    }

    // An output some asset installs; of two sizes for one name the larger holds.
    void allow(const std::string& name, std::uint64_t bytes) {
        auto [where, inserted] = limits_.emplace(name, bytes);
        if (!inserted && where->second < bytes) where->second = bytes;
    }

    bool is_bounded() const { return bounded_; }
    bool wants(std::string_view name) const { return !bounded_ || limits_.contains(name); }
    // An unwanted output has no limit of its own: its converter decides what of it to make.
    std::uint64_t limit(std::string_view name) const {
        auto found = limits_.find(name);
        return found == limits_.end() ? no_output_limit : found->second;
    }
    void check(std::string_view name, std::uint64_t size) const { check_output_size(size, limit(name), name); }

private:
    bool bounded_ = false;
    std::map<std::string, std::uint64_t, std::less<>> limits_;
};

// A text table being written, with the limit its rows are checked against as each ends.
struct TextOutput {
    explicit TextOutput(std::string name_, std::uint64_t limit_ = no_output_limit)
        : name(std::move(name_)), limit(limit_) {}

    std::string name;
    std::uint64_t limit;
    std::string text;
};

}  // namespace tessavon::setup
