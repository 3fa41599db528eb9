// The queue between the installation thread and the window: queued and woken, or forwarded as they come.
#include "wizard/install_events.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tessavon::setup {
namespace {

// With a wake callback and no forward, post keeps the event and calls the wake once per event, so
// two posts make two wakes.
TEST(InstallEventQueue, QueuesInOrderAndWakesTheView) {
    InstallEventQueue queue;
    int wakes = 0;
    queue.set_wake([&] { ++wakes; });
    std::thread poster([&] {
        queue.post(InstallEvent{InstallEvent::Kind::progress, 5, u"Validate the original"});
        queue.post(InstallEvent{InstallEvent::Kind::completed, 0, {}});
    });
    // wakes is a plain int, so it is read only after the join, when poster can no longer change
    // it.
    poster.join();
    EXPECT_EQ(wakes, 2);
    const std::deque<InstallEvent> events = queue.take_all();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].value, 5);
    EXPECT_EQ(events[0].text, u"Validate the original");
    EXPECT_EQ(events[1].kind, InstallEvent::Kind::completed);
    // take_all removes what it returns, so a second call straight after finds nothing.
    EXPECT_TRUE(queue.take_all().empty());
}

TEST(InstallEventQueue, HandsEveryEventToTheForwardOnThePostingThreadAndQueuesNothing) {
    InstallEventQueue queue;
    int wakes = 0;
    queue.set_wake([&] { ++wakes; });
    std::vector<InstallEvent> forwarded;
    std::thread::id forwarding_thread;
    // A forward takes precedence over the wake set above: post hands the event over inside its own
    // call, and wakes stays 0. Both captured locals are read only after the join.
    queue.set_forward([&](InstallEvent event) {
        forwarding_thread = std::this_thread::get_id();
        forwarded.push_back(std::move(event));
    });
    std::thread::id posting_thread;
    std::thread poster([&] {
        posting_thread = std::this_thread::get_id();
        queue.post(InstallEvent{InstallEvent::Kind::progress, 42, u"Install game resources: a"});
        queue.post(InstallEvent{InstallEvent::Kind::completed, 0, {}});
    });
    poster.join();
    ASSERT_EQ(forwarded.size(), 2u);
    EXPECT_EQ(forwarded[0].value, 42);
    EXPECT_EQ(forwarded[0].text, u"Install game resources: a");
    EXPECT_EQ(forwarded[1].kind, InstallEvent::Kind::completed);
    EXPECT_EQ(forwarding_thread, posting_thread);
    EXPECT_EQ(wakes, 0);
    // With nothing queued, a wait of zero milliseconds returns false at once instead of blocking.
    EXPECT_FALSE(queue.wait_for(std::chrono::milliseconds(0)));
    EXPECT_TRUE(queue.take_all().empty());
}

}  // namespace
}  // namespace tessavon::setup
