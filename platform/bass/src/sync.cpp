// The sync thread: every SYNCPROC runs here, one at a time, with no library lock held.
#include "platform/bass/src/engine.h"

#include <algorithm>

namespace zn::bass {
namespace {

struct Pending {
    // A copy, so the call can still be made after FireSyncs has erased a one-time entry from its
    // channel.
    SyncEntry sync;
    DWORD channel;
    DWORD data;
};

struct SyncState {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Pending> queue;
    bool running = false;
    bool stop = false;
    // True while a callback runs with the mutex released; an empty queue alone does not mean idle.
    bool busy = false;
    std::thread thread;
};

// Never destroyed, like the engine: the library may be freed from a static destructor.
SyncState& S()
{
    static SyncState* state = new SyncState;
    return *state;
}

void Run()
{
    std::unique_lock lock(S().mutex);
    for (;;) {
        S().wake.wait(lock, [] { return S().stop || !S().queue.empty(); });
        // Stop is tested before the queue, so calls still waiting are dropped, not run.
        if (S().stop) break;
        Pending p = S().queue.front();
        S().queue.pop_front();
        S().busy = true;
        // Released so that a callback can itself queue syncs or stop this thread without
        // deadlocking on the mutex.
        lock.unlock();
        p.sync.proc(p.sync.handle, p.channel, p.data, p.sync.user);
        lock.lock();
        S().busy = false;
        if (S().queue.empty()) S().idle.notify_all();
    }
    S().queue.clear();
    S().busy = false;
    S().idle.notify_all();
}

}  // namespace

void StartSyncThread()
{
    std::lock_guard lock(S().mutex);
    if (S().running) return;
    S().stop = false;
    S().running = true;
    S().thread = std::thread(Run);
}

void StopSyncThread()
{
    {
        std::lock_guard lock(S().mutex);
        if (!S().running) return;
        S().stop = true;
        // Cleared under the mutex, so QueueSync refuses new entries from here on and waiters need
        // not wait for the queue to drain.
        S().running = false;
    }
    S().wake.notify_all();
    // A sync that frees the library cannot wait for itself.
    if (S().thread.get_id() == std::this_thread::get_id())
        S().thread.detach();
    else
        S().thread.join();
}

void QueueSync(const SyncEntry& sync, DWORD channel, DWORD data)
{
    {
        std::lock_guard lock(S().mutex);
        if (!S().running) return;
        S().queue.push_back({sync, channel, data});
    }
    S().wake.notify_one();
}

// Changes the channel's sync list, so callers hold the engine lock. That is why callbacks are only
// queued here.
void FireSyncs(Channel& c, DWORD type)
{
    for (const SyncEntry& s : c.syncs)
        if ((s.type & ~BASS_SYNC_ONETIME) == type) QueueSync(s, c.handle, 0);
    // One-time syncs go only after the loop above has queued them; erasing inside it would
    // invalidate its iterator.
    c.syncs.erase(std::remove_if(c.syncs.begin(), c.syncs.end(),
                                 [type](const SyncEntry& s) {
                                     return (s.type & ~BASS_SYNC_ONETIME) == type &&
                                            (s.type & BASS_SYNC_ONETIME);
                                 }),
                  c.syncs.end());
}

// Must not be called from a callback: busy stays true until that callback returns.
void WaitForQueuedSyncs()
{
    std::unique_lock lock(S().mutex);
    S().idle.wait(lock, [] { return !S().running || (S().queue.empty() && !S().busy); });
}

}  // namespace zn::bass
