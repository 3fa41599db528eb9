// The queue between the installation thread and the window's thread.
#include "wizard/install_events.h"

#include <utility>

namespace tessavon::setup {

// Hands events from the posting threads to the window's thread, either through a queue that
// take_all() drains or through a forward callback that bypasses it, with one mutex guarding the
// queue and both callbacks.
void InstallEventQueue::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void InstallEventQueue::set_forward(std::function<void(InstallEvent)> forward) {
    std::lock_guard lock(mutex_);
    forward_ = std::move(forward);
}

void InstallEventQueue::post(InstallEvent event) {
    std::function<void()> wake;
    std::function<void(InstallEvent)> forward;
    {
        std::lock_guard lock(mutex_);
        forward = forward_;
        if (!forward) {
            events_.push_back(std::move(event));
            wake = wake_;
        }
    }
    // Callbacks run on copies after the lock is released, so one that calls back into this queue
    // cannot deadlock on the mutex.
    if (forward) {
        forward(std::move(event));
        return;
    }
    posted_.notify_all();
    if (wake) wake();
}

std::deque<InstallEvent> InstallEventQueue::take_all() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
}

bool InstallEventQueue::wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, timeout, [this] { return !events_.empty(); });
}

}  // namespace tessavon::setup
