// Progress reporting and cancellation shared between an installation and whoever drives it.
#pragma once

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

namespace tessavon::setup {

using StatusCallback = std::function<void(const std::u16string& text, int progress)>;

// The user asked to stop; the folder is put back before this reaches the caller.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("Installation cancelled. Your existing installation is preserved.") {}
};

struct Report {
    StatusCallback callback;             // may be empty
    std::atomic<bool>* cancel = nullptr;  // may be null

    void check_cancel() const {
        if (cancel != nullptr && cancel->load()) throw Cancelled();
    }

    // Polls the cancel flag, then reports.
    void status(const std::u16string& text, int progress) const {
        check_cancel();
        if (callback) callback(text, progress);
    }

    // Reports without polling.
    void notify(const std::u16string& text, int progress) const {
        if (callback) callback(text, progress);
    }
};

}  // namespace tessavon::setup
