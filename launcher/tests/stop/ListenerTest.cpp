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

namespace {

// Stop signals that come after catchStopSignalsEarly and before the listener
// exists, and what the listener then reports, wait after wait.
struct EarlyCase {
    const char* name;
    std::vector<Action> early; // before the listener is created
    std::vector<int> events;   // then each wait's event; -1: it blocks
};

void PrintTo(const EarlyCase& c, std::ostream* os) {
    *os << c.name;
}

const EarlyCase EARLY_CASES[] = {
    {"NothingCame", {}, {-1}},
    {"SimpleStop", {USR1}, {1, -1}},
    {"InterruptIsSimpleStop", {INT}, {1, -1}},
    {"FastStop", {USR2}, {2, -1}},
    {"SimpleStopThriceWakesOnce", {USR1, INT, USR1}, {1, -1}},
    {"BothKindsEachReportedOnce", {USR1, USR2}, {2, 1, 0}},
    // The service's end is no stop request: before the listener it is dropped.
    {"ServiceEndBeforeTheListenerIsDropped", {FINISHED}, {-1}},
};

class EarlyStopListenerTest : public ::testing::TestWithParam<EarlyCase> {
protected:
    void SetUp() override { initLocalization(); }
};

// The next event of the listener; -1 when the wait still blocks after a
// while (SETTLE when it is expected to block, else long enough for any
// machine), and it is then released by the service's end.
int nextEventOrBlocked(ICancellableWait& listener, bool expectBlocked) {
    std::future<StopEventType> result = std::async(std::launch::async, [&] { return listener.waitForEvent(); });
    if (result.wait_for(expectBlocked ? SETTLE : std::chrono::milliseconds(10000)) == std::future_status::ready) {
        return static_cast<int>(result.get());
    }
    StopRequestListener::notifyCurrentServiceFinished();
    result.get();
    return -1;
}

} // namespace

TEST_P(EarlyStopListenerTest, StopsBeforeTheListenerReachIt) {
    ASSERT_TRUE(StopRequestListener::catchStopSignalsEarly());
    for (Action action : GetParam().early) {
        perform(action);
    }
    std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(getpid());
    int round = 0;
    for (int expected : GetParam().events) {
        EXPECT_EQ(expected, nextEventOrBlocked(*listener, expected < 0)) << "wait " << round;
        ++round;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyStopListenerTest, ::testing::ValuesIn(EARLY_CASES),
                         [](const ::testing::TestParamInfo<EarlyCase>& info) { return info.param.name; });

// What the first listener took over is gone: a signal with no listener after
// it is dropped again, and a later listener starts clean.
TEST(StopListenerTest, EarlyStopsReachOnlyTheFirstListener) {
    initLocalization();
    ASSERT_TRUE(StopRequestListener::catchStopSignalsEarly());
    perform(USR1);
    {
        std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(getpid());
        EXPECT_EQ(1, nextEventOrBlocked(*listener, false));
    }
    perform(USR2);
    std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(getpid());
    EXPECT_EQ(-1, nextEventOrBlocked(*listener, true));
}

// A stop signal that was blocked since before catchStopSignalsEarly (as when
// the process inherits a blocked mask at its exec) is delivered to the
// handler and recorded, not to the default action.
TEST(StopListenerTest, BlockedStopSignalIsDeliveredAndRecorded) {
    initLocalization();
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof(defaultAction));
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    // Pending for this thread while it blocks it.
    ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &usr1, nullptr));
    ASSERT_EQ(0, sigaction(SIGUSR1, &defaultAction, nullptr));
    raise(SIGUSR1);
    ASSERT_TRUE(StopRequestListener::catchStopSignalsEarly());
    sigset_t mask;
    ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, nullptr, &mask));
    EXPECT_FALSE(sigismember(&mask, SIGUSR1)) << "the stop signals are unblocked";
    std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(getpid());
    EXPECT_EQ(1, nextEventOrBlocked(*listener, false));
}

// Signals that come while the listener is being created, from other threads:
// each reaches the listener, through the record or directly, and none is lost.
TEST(StopListenerTest, EarlyStopsRacingTheListenerAreNeverLost) {
    initLocalization();
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(StopRequestListener::catchStopSignalsEarly());
        std::atomic<bool> go{false};
        // raise() runs the handler on the thread that raises, while this one
        // creates the listener; from round to round the signals come a little
        // later, before, during and after the creation.
        const auto sendAfter = [&](int spins, int signalNumber) {
            while (!go.load()) {
            }
            for (volatile int spin = 0; spin < spins; spin = spin + 1) {
            }
            raise(signalNumber);
        };
        std::thread simple(sendAfter, (round % 40) * 50, SIGUSR1);
        std::thread fast(sendAfter, (round / 40 % 40) * 50, SIGUSR2);
        go = true;
        std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(getpid());
        simple.join();
        fast.join();
        // Both kinds arrived: each is reported once, then nothing more can come.
        std::future<std::vector<StopEventType>> events = std::async(std::launch::async, [&] {
            std::vector<StopEventType> seen;
            for (int wait = 0; wait < 3; ++wait) {
                seen.push_back(listener->waitForEvent());
            }
            return seen;
        });
        if (events.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "a stop was lost";
            for (int wait = 0; wait < 3; ++wait) {
                StopRequestListener::notifyCurrentServiceFinished();
            }
            events.wait();
            return;
        }
        ASSERT_EQ((std::vector<StopEventType>{StopEventType::FastStop, StopEventType::SimpleStop, StopEventType::None}),
                  events.get());
    }
}
