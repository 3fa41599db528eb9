// Letting large values go on helper threads, so that freeing them overlaps the work that follows.
#pragma once

#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace tessavon::setup {

// Every value added is freed on a thread of its own; all of them are gone once this object is.
class BackgroundRelease {
public:
    BackgroundRelease() = default;
    BackgroundRelease(const BackgroundRelease&) = delete;
    BackgroundRelease& operator=(const BackgroundRelease&) = delete;

    template <typename T>
    void add(T value) {
        try {
            threads_.emplace_back([kept = std::move(value)]() mutable { T gone = std::move(kept); });
        } catch (const std::exception&) {
            // Without a thread the value goes here, as it would have without this object.
        }
    }

private:
    std::vector<std::jthread> threads_;
};

}  // namespace tessavon::setup
