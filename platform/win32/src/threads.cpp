// Threads behind handles, as the score library's request workers use them.
#include "platform/win32/src/internal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace zn::win32 {
namespace {

// Shared by the thread and its handle, so either may end first.
struct ThreadState {
    // Guards finished and exitCode, which the new thread writes and holders of the handle read.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // Holds STILL_ACTIVE until the start routine returns, so a query on a running thread gets that
    // value.
    DWORD exitCode = STILL_ACTIVE;
};

// The waitable object behind a thread handle. It shares ThreadState with the running thread, so
// destroying it early leaves the thread's own copy of the state valid.
class ThreadObject : public KernelObject {
public:
    explicit ThreadObject(std::shared_ptr<ThreadState> state) : m_state(std::move(state)) {}
    ~ThreadObject() override
    {
        if (m_thread.joinable()) {
            // The last reference can be dropped on the thread itself, and a thread cannot join
            // itself.
            if (m_thread.get_id() == std::this_thread::get_id())
                m_thread.detach();
            else {
                std::unique_lock lock(m_state->mutex);
                bool finished = m_state->finished;
                lock.unlock();
                if (finished)
                    m_thread.join();
                else
                    m_thread.detach();  // closing a running thread's handle leaves it running
            }
        }
    }
    DWORD Wait(DWORD milliseconds) override
    {
        std::unique_lock lock(m_state->mutex);
        auto finished = [&] { return m_state->finished; };
        // The predicate covers spurious wake-ups and a thread that ended before the wait began.
        // finished is never reset, so later waits succeed at once, and a timeout of 0 merely
        // polls.
        if (milliseconds == INFINITE)
            m_state->done.wait(lock, finished);
        else if (!m_state->done.wait_for(lock, std::chrono::milliseconds(milliseconds), finished))
            return WAIT_TIMEOUT;
        return WAIT_OBJECT_0;
    }
    DWORD ExitCode()
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->exitCode;
    }
    std::thread m_thread;

private:
    std::shared_ptr<ThreadState> m_state;
};

// Starts at 1 because 0 in t_threadId means that no id has been given yet.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

}  // namespace
}  // namespace zn::win32

using namespace zn::win32;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId)
{
    if (!start || (creationFlags & CREATE_SUSPENDED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    auto object = std::make_shared<ThreadObject>(state);
    DWORD id = g_nextThreadId++;
    try {
        // The lambda holds its own reference to the state, so it can still report its result after
        // the handle is closed.
        object->m_thread = std::thread([state, start, parameter, id] {
            // Set before start runs, so GetCurrentThreadId inside the routine agrees with the id
            // handed to the creator.
            t_threadId = id;
            DWORD code = start(parameter);
            // The code and the flag change under one lock, so a waiter woken by finished finds the
            // final exit code.
            std::lock_guard lock(state->mutex);
            state->exitCode = code;
            state->finished = true;
            state->done.notify_all();
        });
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = id;
    return AddHandle(object);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    auto object = FindHandleOf<ThreadObject>(thread);
    if (!object || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    // Threads not started by CreateThread, such as the main one, draw an id from the same counter
    // on first use.
    if (t_threadId == 0) t_threadId = g_nextThreadId++;
    return t_threadId;
}

DWORD GetCurrentProcessId() { return (DWORD)getpid(); }

LONG InterlockedIncrement(volatile LONG* value)
{
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(volatile LONG* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(volatile LONG* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand)
{
    // On a mismatch the builtin stores the current value in comparand; on a match the two are
    // already equal. Either way the old value is returned: with comparand 5 and exchange 9, a
    // target of 5 becomes 9 and returns 5, while a target of 7 stays and returns 7.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value)
{
    // Returns the value before the addition: 10 plus 3 stores 13 and returns 10.
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
