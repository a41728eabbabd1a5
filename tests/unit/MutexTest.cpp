/*
 * Checks that the mutex nests for the thread holding it, and that a Thread can be started,
 * stopped, joined and started again. The thread tests hand a Probe to one of two entry functions
 * as user data, and the entry reports back through it while the test waits or joins. Exit codes 42
 * and 7 tell which entry ran last.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "Platform/Mutex.h"

namespace {

using namespace std::chrono_literals;

TEST(Mutex, TheHolderMayTakeItAgainAndOthersWaitForTheLastUnlock) {
    Mutex mutex("TestMutex");
    ASSERT_TRUE(mutex.Lock());
    ASSERT_TRUE(mutex.Lock());  // would deadlock if the lock did not nest

    std::atomic<bool> taken{false};
    std::thread other([&] {
        mutex.Lock();
        taken = true;
        mutex.Unlock();
    });
    // Gives the other thread time to get in, should the lock wrongly be open.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(taken);
    mutex.Unlock();
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(taken) << "one unlock of two must not release the lock";
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(taken);
}

// Atomic because the worker writes these while the test reads them. flagSeen starts at -1, a value
// apart from the 0 and 1 of MainThreadFlag, so it shows whether ReturnAtOnce ran at all.
struct Probe {
    std::atomic<int32_t> flagSeen{-1};
    std::atomic<int32_t> rounds{0};
};

int32_t ReturnAtOnce(Thread* self) {
    auto* probe = static_cast<Probe*>(self->UserData());
    probe->flagSeen = MainThreadFlag;
    return 42;
}

// The stop flag is looked at before each round, so a request takes effect after the current 1 ms
// sleep. Without a request the loop does not end.
int32_t WorkUntilStopped(Thread* self) {
    auto* probe = static_cast<Probe*>(self->UserData());
    while (!self->StopRequested()) {
        ++probe->rounds;
        Thread_Sleep(1);
    }
    return 7;
}

TEST(Thread, AnEntryThatReturnsAtOnceEndsIdleOnAWorkerThread) {
    Thread_MarkMainThread();
    EXPECT_EQ(MainThreadFlag, 1);
    EXPECT_TRUE(Thread_IsMainThread());

    Probe probe;
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start(ReturnAtOnce, &probe, 1));
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), 42);
    EXPECT_EQ(probe.flagSeen, 0) << "workers are not the main thread";
    EXPECT_EQ(MainThreadFlag, 1);
    thread.Join();  // nothing left to wait for
}

TEST(Thread, TheOwnerStopsAWorkerThroughTheStopFlag) {
    // Declared before the thread, so it is destroyed after it and the worker never holds a
    // dangling pointer.
    Probe probe;
    Thread thread;
    ASSERT_TRUE(thread.Start(WorkUntilStopped, &probe));
    while (probe.rounds < 3) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(thread.IsRunning());

    EXPECT_FALSE(thread.Start(ReturnAtOnce, &probe)) << "a running thread cannot start twice";
    EXPECT_EQ(thread.LastError(), static_cast<uint32_t>(EBUSY));
    EXPECT_TRUE(thread.IsRunning());

    thread.RequestStop();
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), 7);

    // A finished thread starts again, and the old stop request does not carry over.
    const int32_t roundsBefore = probe.rounds;
    // Had the old request survived, rounds would stop rising and the wait below would not end.
    ASSERT_TRUE(thread.Start(WorkUntilStopped, &probe));
    while (probe.rounds < roundsBefore + 3) std::this_thread::sleep_for(1ms);
    thread.RequestStop();
    thread.Join();
}

TEST(Thread, AFailedStartLeavesTheThreadIdleWithTheError) {
    Probe probe;
    Thread thread;
    Thread_FailNextStart(EAGAIN);
    EXPECT_FALSE(thread.Start(ReturnAtOnce, &probe));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.LastError(), static_cast<uint32_t>(EAGAIN));
    // With no worker started, Join has to return at once.
    thread.Join();
    EXPECT_EQ(probe.flagSeen, -1) << "the entry never ran";

    ASSERT_TRUE(thread.Start(ReturnAtOnce, &probe)) << "the failure is not sticky";
    thread.Join();
    EXPECT_EQ(probe.flagSeen, 0);
}

TEST(Thread, DestroyingARunningThreadStopsAndJoinsIt) {
    Probe probe;
    {
        Thread thread;
        ASSERT_TRUE(thread.Start(WorkUntilStopped, &probe));
        while (probe.rounds < 1) std::this_thread::sleep_for(1ms);
    }
    // Read after the block has destroyed the thread; a surviving worker would add several rounds
    // in the next 10 ms.
    const int32_t rounds = probe.rounds;
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(probe.rounds, rounds) << "the worker has ended";
}

}  // namespace
