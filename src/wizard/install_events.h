// The messages the installation thread sends to the window's thread, and the queue that carries them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace tessavon::setup {

struct InstallEvent {
    enum class Kind { progress, completed };
    Kind kind = Kind::progress;
    int value = 0;       // progress only
    std::u16string text;  // progress only: the installation's own status text (a copy)
};

// Filled by the installation thread (and the movie threads, through the same callback), drained by the
// window's thread. Posting never waits for the window and does nothing else than queue and wake.
class InstallEventQueue {
public:
    // Called on the posting thread after every post, so a view that sleeps can wake up (an SDL user event,
    // a posted window message). It must be cheap and thread-safe; set before the installation starts.
    void set_wake(std::function<void()> wake);

    // A view with a message queue of its own (a Win32 window) takes each event as a posted message instead:
    // with a forward set, post() hands the event to it and queues nothing. Set before the installation starts.
    void set_forward(std::function<void(InstallEvent)> forward);

    void post(InstallEvent event);

    // Everything posted so far, oldest first.
    std::deque<InstallEvent> take_all();

    // Waits until something is queued or the time is up; true when something is queued.
    bool wait_for(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<InstallEvent> events_;
    std::function<void()> wake_;
    std::function<void(InstallEvent)> forward_;
};

}  // namespace tessavon::setup
