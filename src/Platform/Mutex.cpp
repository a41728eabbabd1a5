/*
 * Wraps a recursive lock and a restartable worker thread, and keeps a per-thread mark for the main
 * thread. Start leaves the entry and user data in the object, Run calls the entry on the new
 * thread, and Join reaps it. The stop flag crosses threads under the termination mutex, the
 * running flag as an atomic.
 */
#include "Platform/Mutex.h"

#include <cerrno>
#include <chrono>
#include <system_error>

thread_local int32_t MainThreadFlag = 0;

namespace {
std::atomic<uint32_t> s_failNextStart{0};
}

Mutex::Mutex(const char*) {}

bool Mutex::Lock() {
    m_lock.lock();
    return true;
}

void Mutex::Unlock() { m_lock.unlock(); }

Thread::Thread() = default;

Thread::~Thread() {
    if (!m_handle.joinable()) return;
    RequestStop();
    Join();
}

bool Thread::Start(Entry entry, void* userData, int32_t) {
    if (IsRunning()) {
        m_lastError = EBUSY;
        return false;
    }
    // The previous run has ended; reap it so the handle can take the new thread.
    Join();

    m_userData = userData;
    m_entry = entry;
    {
        MutexGuard guard(m_termMutex);
        m_stopRequested = false;
    }
    // Raised before the thread exists: set afterwards, it could overwrite the false that a quick
    // entry has already stored in Run.
    m_running.store(true, std::memory_order_release);

    // The exchange disarms the forced error as it reads it, so one arming fails one start.
    if (uint32_t error = s_failNextStart.exchange(0)) {
        m_lastError = error;
        m_running.store(false, std::memory_order_release);
        return false;
    }
    try {
        m_handle = std::thread(&Thread::Run, this);
    } catch (const std::system_error& e) {
        m_lastError = static_cast<uint32_t>(e.code().value());
        m_running.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void Thread::Join() {
    if (m_handle.joinable()) m_handle.join();
}

void Thread::RequestStop() {
    MutexGuard guard(m_termMutex);
    m_stopRequested = true;
}

bool Thread::StopRequested() {
    MutexGuard guard(m_termMutex);
    return m_stopRequested;
}

void Thread::Run(Thread* self) {
    MainThreadFlag = 0;
    self->m_exitCode = self->m_entry ? self->m_entry(self) : 0;
    // Stored after the exit code, with release order, so a caller that sees IsRunning turn false
    // also sees the result.
    self->m_running.store(false, std::memory_order_release);
}

void Thread_MarkMainThread() { MainThreadFlag = 1; }

bool Thread_IsMainThread() { return MainThreadFlag == 1; }

void Thread_Sleep(int32_t milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Thread_FailNextStart(uint32_t error) { s_failNextStart.store(error); }
