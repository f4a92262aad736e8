#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ICancellableWait.h"
#include "StopRequestListener.h"
#include "StopTestSupport.h"

using namespace stoptest;

namespace {

// What a test does to the listener: a real signal to this process, or the
// notification of the service's own end.
enum Action { USR1, USR2, INT, FINISHED };

struct Round {
    std::vector<Action> before; // done before waitForEvent is entered
    std::vector<Action> during; // done while waitForEvent blocks
    int expected;               // event, or -1: the wait blocks until released
};

struct SequenceCase {
    const char* name;
    std::vector<Round> rounds;
};

constexpr auto SETTLE = std::chrono::milliseconds(150);

void perform(Action action) {
    switch (action) {
    case USR1:
        kill(getpid(), SIGUSR1);
        break;
    case USR2:
        kill(getpid(), SIGUSR2);
        break;
    case INT:
        kill(getpid(), SIGINT);
        break;
    case FINISHED:
        StopRequestListener::notifyCurrentServiceFinished();
        break;
    }
}

int waitOnThread(ICancellableWait& listener, const std::vector<Action>& during, bool expectBlocked) {
    std::atomic<bool> returned{false};
    std::future<StopEventType> result = std::async(std::launch::async, [&] {
        StopEventType event = listener.waitForEvent();
        returned = true;
        return event;
    });
    std::this_thread::sleep_for(SETTLE);
    if (!during.empty()) {
        EXPECT_FALSE(returned.load()) << "the wait returned before anything happened";
    }
    for (Action action : during) {
        perform(action);
    }
    if (expectBlocked) {
        std::this_thread::sleep_for(SETTLE);
        EXPECT_FALSE(returned.load()) << "the wait should still block";
        // Release it: the service's end always wakes the waiter.
        StopRequestListener::notifyCurrentServiceFinished();
    }
    return static_cast<int>(result.get());
}

const SequenceCase SEQUENCES[] = {
    {"StartMethodEndsFirst", {{{FINISHED}, {}, 1}}},
    {"StartMethodEndsWhileWaiting", {{{}, {FINISHED}, 1}}},
    {"SimpleStopTwiceWakesOnce", {{{USR1, USR1}, {}, 1}, {{}, {}, -1}}},
    {"SimpleThenFastWhileWaiting", {{{}, {USR1}, 1}, {{}, {USR2}, 2}}},
    {"FastThenInterruptWhileWaiting", {{{}, {USR2}, 2}, {{}, {INT}, 1}}},
    {"InterruptIsSimpleStop", {{{}, {INT}, 1}}},
    {"SimpleStopThenStartMethodEnds", {{{}, {USR1}, 1}, {{}, {FINISHED}, 1}, {{FINISHED}, {}, 1}}},
    // Each kind is reported once before the wait says nothing more can come.
    {"FastAndSimpleBeforeWaitEachReported", {{{USR2, USR1}, {}, 2}, {{}, {}, 1}, {{}, {}, 0}}},
    {"SimpleAndFastBeforeWaitEachReported", {{{USR1, USR2}, {}, 2}, {{}, {}, 1}, {{}, {}, 0}}},
    {"FastArrivesBetweenWaits", {{{}, {USR1}, 1}, {{USR2}, {}, 2}, {{}, {}, 0}}},
    {"SimpleArrivesBetweenWaits", {{{}, {USR2}, 2}, {{INT}, {}, 1}, {{}, {}, 0}}},
    {"BothReportedThenNoFurtherEvent", {{{}, {USR1}, 1}, {{}, {USR2}, 2}, {{}, {}, 0}}},
    {"FastStopBeforeWaitIsReportedAsFast", {{{USR2}, {}, 2}, {{}, {USR1}, 1}}},
    {"FastStopTwiceWakesOnce", {{{USR2, USR2}, {}, 2}, {{}, {}, -1}}},
    {"EachServiceEndWakes", {{{FINISHED, FINISHED}, {}, 1}, {{}, {}, 1}}},
};

// Test names and failure messages show the case by its name.
void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class StopListenerSequenceTest : public ::testing::TestWithParam<SequenceCase> {
protected:
    void SetUp() override { initLocalization(); }
};

} // namespace

TEST_P(StopListenerSequenceTest, EventsInOrder) {
    std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(getpid());
    int round = 0;
    for (const Round& r : GetParam().rounds) {
        for (Action action : r.before) {
            perform(action);
        }
        const int event = waitOnThread(*listener, r.during, r.expected < 0);
        EXPECT_EQ(r.expected < 0 ? 1 : r.expected, event) << "round " << round;
        ++round;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, StopListenerSequenceTest, ::testing::ValuesIn(SEQUENCES),
                         [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST(StopListenerTest, NotifyThroughTheHandleRecordsEachKindOnce) {
    initLocalization();
    std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(getpid());
    listener->notify(false);
    listener->notify(false);
    EXPECT_EQ(StopEventType::SimpleStop, listener->waitForEvent());
    listener->notify(true);
    EXPECT_EQ(StopEventType::FastStop, listener->waitForEvent());
    EXPECT_EQ(StopEventType::None, listener->waitForEvent());
}

// Another signal handler that ends sem_wait early is no stop event.
TEST(StopListenerTest, InterruptedWaitGoesOn) {
    initLocalization();
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART
    ASSERT_EQ(0, sigaction(SIGURG, &action, nullptr));

    std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(getpid());
    std::atomic<bool> returned{false};
    std::atomic<pthread_t> waiter{pthread_t()};
    std::atomic<bool> started{false};
    std::thread thread([&] {
        waiter = pthread_self();
        started = true;
        const StopEventType event = listener->waitForEvent();
        returned = true;
        EXPECT_EQ(StopEventType::FastStop, event);
    });
    while (!started) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(SETTLE);
    for (int i = 0; i < 5; ++i) {
        pthread_kill(waiter.load(), SIGURG);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::this_thread::sleep_for(SETTLE);
    EXPECT_FALSE(returned.load());
    StopRequestListener::notifyCurrent(true);
    thread.join();
    EXPECT_TRUE(returned.load());
}

TEST(StopListenerTest, WithoutListenerNothingHappens) {
    initLocalization();
    // Before any listener: notifications are dropped, a wait ends at once.
    StopRequestListener::notifyCurrent(false);
    StopRequestListener::notifyCurrentServiceFinished();
    {
        std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(getpid());
        listener->notify(true);
        EXPECT_EQ(StopEventType::FastStop, listener->waitForEvent());
    }
    // The handlers stay installed and find no listener: the process lives on.
    kill(getpid(), SIGUSR1);
    kill(getpid(), SIGUSR2);
    kill(getpid(), SIGINT);
    StopRequestListener::notifyCurrentServiceFinished();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // A new listener starts clean: nothing recorded by the old one carries over.
    std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(getpid());
    EXPECT_EQ(1, waitOnThread(*listener, {}, true));
}

// Signals and notifications keep arriving while listeners are replaced and
// destroyed: no handler may touch a listener that is gone (the sanitizer
// builds see such a use). And a new listener starts clean: a listener made
// while nothing arrives, right after one with events recorded and wake-ups
// pending was destroyed, has nothing to report until something comes.
TEST(StopListenerTest, SignalsDuringTeardown) {
    initLocalization();
    std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(getpid());
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false; // the sender is asked to stop sending
    bool parked = false; // it has stopped: nothing it sent is still on the way
    bool stop = false;
    std::atomic<long> rounds{0};
    std::thread sender([&] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (paused) {
                    parked = true;
                    changed.notify_all();
                    changed.wait(lock, [&] { return !paused || stop; });
                    parked = false;
                }
                if (stop) {
                    return;
                }
            }
            // raise() returns only after the handler has run, so once the
            // sender is parked no signal of it is still to be delivered.
            raise(SIGUSR1);
            raise(SIGUSR2);
            StopRequestListener::notifyCurrentServiceFinished();
            ++rounds;
        }
    });
    const auto awaitRounds = [&](long count) {
        const long until = rounds.load() + count;
        while (rounds.load() < until) {
            std::this_thread::yield();
        }
    };
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        // While signals arrive: each wait ends (a service-end notification
        // always wakes it), and the listener is replaced.
        const StopEventType event = listener->waitForEvent();
        ASSERT_TRUE(event == StopEventType::FastStop || event == StopEventType::SimpleStop) << static_cast<int>(event);
        awaitRounds(1);
        listener.reset();
        listener = StopRequestListener::create(getpid());
        // Two rounds: at least one whole round reached the new listener, so
        // it holds both kinds and wake-ups that no wait has taken.
        awaitRounds(2);

        {
            std::unique_lock<std::mutex> lock(mutex);
            paused = true;
            changed.wait(lock, [&] { return parked; });
        }
        listener.reset();
        listener = StopRequestListener::create(getpid());
        std::atomic<bool> returned{false};
        std::future<StopEventType> wait = std::async(std::launch::async, [&] {
            const StopEventType result = listener->waitForEvent();
            returned = true;
            return result;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(returned.load()) << "the new listener reported an event before anything came";
        StopRequestListener::notifyCurrentServiceFinished();
        EXPECT_EQ(StopEventType::SimpleStop, wait.get()) << "only the service's end came";
        {
            std::lock_guard<std::mutex> lock(mutex);
            paused = false;
        }
        changed.notify_all();
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        paused = false;
    }
    changed.notify_all();
    sender.join();
}
