/*
 * Checks that SignalBridge turns POSIX signals, including ones raised from another thread, into
 * callbacks that run on the thread pumping the Qt event loop. Each test builds a bridge from a set
 * of optional callbacks and raises signals with raise. It then pumps events through RunEventsUntil
 * until the callbacks have run. The last test checks three more rules: only signals that have a
 * callback get a handler, a second bridge throws while one lives, and the previous handler comes
 * back when the bridge is destroyed.
 */
#include "service/signal_bridge.h"
#include "qt_test_app.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vardex {
namespace {

class SignalBridgeTest : public ::testing::Test {
protected:
    // Every test pumps events through RunEventsUntil, so the Qt application object is made before
    // any bridge.
    void SetUp() override { test::EnsureQtApp(); }
};

TEST_F(SignalBridgeTest, ASignalRunsItsCallbackOnTheLoopThread) {
    std::vector<std::thread::id> ranOn;
    SignalBridge bridge({.user1 = [&] { ranOn.push_back(std::this_thread::get_id()); }});

    ::raise(SIGUSR1);
    // The handler runs in another thread here, as it may in a program with threads.
    std::thread([] { ::raise(SIGUSR1); }).join();

    // The callbacks run only once this thread processes events, so the test waits until both
    // signals have been delivered.
    EXPECT_TRUE(test::RunEventsUntil([&] { return ranOn.size() == 2; }));
    // Both ids must be the test thread's, even for the signal raised from the spawned thread.
    EXPECT_EQ(ranOn, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
}

TEST_F(SignalBridgeTest, EachSignalReachesItsOwnCallbackInOrder) {
    std::vector<std::string> calls;
    SignalBridge bridge({
        .terminate = [&] { calls.push_back("terminate"); },
        .interrupt = [&] { calls.push_back("interrupt"); },
        .user1 = [&] { calls.push_back("user1"); },
        .user2 = [&] { calls.push_back("user2"); },
    });
    // SIGUSR2 is raised twice and five calls are expected in raise order, so a repeated signal is
    // neither merged nor reordered.
    for (const int signal : {SIGUSR2, SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) {
        ::raise(signal);
    }
    EXPECT_TRUE(test::RunEventsUntil([&] { return calls.size() == 5; }));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"user2", "terminate", "interrupt", "user1", "user2"}));
}

// A null new action makes sigaction only report the current disposition into action, leaving it
// unchanged.
sighandler_t HandlerOf(int signal) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

TEST_F(SignalBridgeTest, CatchesOnlyTheSignalsWithACallbackAndGivesThemBack) {
    ::signal(SIGUSR1, SIG_IGN);
    ::signal(SIGUSR2, SIG_IGN);
    {
        // Both signals were set to SIG_IGN first, giving a known value: this bridge must replace
        // only SIGUSR1's disposition.
        SignalBridge bridge({.user1 = [] {}});
        EXPECT_NE(HandlerOf(SIGUSR1), SIG_IGN);
        EXPECT_EQ(HandlerOf(SIGUSR2), SIG_IGN);
        // A second bridge is refused with runtime_error while the first one still exists.
        EXPECT_THROW(SignalBridge({.user2 = [] {}}), std::runtime_error);
    }
    // Leaving the scope destroys the bridge, and SIGUSR1's earlier disposition is back.
    EXPECT_EQ(HandlerOf(SIGUSR1), SIG_IGN);
    ::signal(SIGUSR1, SIG_DFL);
    ::signal(SIGUSR2, SIG_DFL);

    // The place is free again.
    int calls = 0;
    // Once the first bridge is gone, a new one can be built and its SIGUSR2 callback is reached.
    SignalBridge next({.user2 = [&] { ++calls; }});
    ::raise(SIGUSR2);
    EXPECT_TRUE(test::RunEventsUntil([&] { return calls == 1; }));
}

}  // namespace
}  // namespace vardex
