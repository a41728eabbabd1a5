// The runner's one lock type, its worker thread and the main-thread flag.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// A re-entrant lock: the thread that holds it may take it again (critical sections nest, and the
// memory manager allocates its pool chunks through itself while holding its lock).
class Mutex {
public:
    // The name documents which lock this is; it is not kept.
    explicit Mutex(const char* name);
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Always true; blocks until the lock is free or already held by this thread.
    bool Lock();
    void Unlock();

private:
    std::recursive_mutex m_lock;
};

// Holds a Mutex for one scope.
class MutexGuard {
public:
    explicit MutexGuard(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~MutexGuard() { m_mutex.Unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& m_mutex;
};

// A worker thread. Its owner stops it by RequestStop (under the thread's "TermMutex"), then Join;
// the entry function polls StopRequested between units of work and returns once it is set.
class Thread {
public:
    using Entry = int32_t (*)(Thread* thread);

    Thread();
    // A thread still running is asked to stop and joined, so destroying its owner never leaves a
    // worker touching freed state.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs entry(this) on a new thread. False when the thread cannot be created (LastError holds
    // the system's error code) or when this Thread is still running (LastError = EBUSY). The
    // flag is not used. A Thread whose entry has returned may be started again.
    bool Start(Entry entry, void* userData, int32_t flag = 1);
    // Waits for the entry to return; returns at once when nothing runs.
    void Join();

    void RequestStop();
    bool StopRequested();

    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    uint32_t LastError() const { return m_lastError; }
    void* UserData() const { return m_userData; }
    // The entry's result after Join (0 before the first run).
    int32_t ExitCode() const { return m_exitCode; }
    Mutex& TermMutex() { return m_termMutex; }

private:
    static void Run(Thread* self);

    std::thread m_handle;
    uint32_t m_lastError = 0;
    bool m_stopRequested = false;  // guarded by m_termMutex
    std::atomic<bool> m_running{false};
    void* m_userData = nullptr;
    Entry m_entry = nullptr;
    int32_t m_exitCode = 0;
    Mutex m_termMutex{"TermMutex"};
};

// 1 on the main thread once start-up has marked it, 0 on every other thread.
extern thread_local int32_t MainThreadFlag;

// Marks the calling thread as the main thread; start-up calls it first thing.
void Thread_MarkMainThread();
bool Thread_IsMainThread();

// Sleeps the calling thread; a negative time sleeps not at all.
void Thread_Sleep(int32_t milliseconds);

// Makes the next Thread::Start fail with the given error code, as if the system had refused to
// create the thread (0 disarms). Lets tests reach the failure path.
void Thread_FailNextStart(uint32_t error);
