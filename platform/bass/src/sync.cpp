// The sync thread: every SYNCPROC runs here, one at a time, with no library lock held.
#include "platform/bass/src/engine.h"

#include <algorithm>

namespace zn::bass {
namespace {

struct Pending {
    SyncEntry sync;
    DWORD channel;
    DWORD data;
};

std::mutex g_mutex;
std::condition_variable g_wake;
std::condition_variable g_idle;
std::deque<Pending> g_queue;
bool g_running = false;
bool g_stop = false;
bool g_busy = false;
std::thread g_thread;

void Run()
{
    std::unique_lock lock(g_mutex);
    for (;;) {
        g_wake.wait(lock, [] { return g_stop || !g_queue.empty(); });
        if (g_stop)
            break;
        Pending p = g_queue.front();
        g_queue.pop_front();
        g_busy = true;
        lock.unlock();
        p.sync.proc(p.sync.handle, p.channel, p.data, p.sync.user);
        lock.lock();
        g_busy = false;
        if (g_queue.empty())
            g_idle.notify_all();
    }
    g_queue.clear();
    g_busy = false;
    g_idle.notify_all();
}

}  // namespace

void StartSyncThread()
{
    std::lock_guard lock(g_mutex);
    if (g_running)
        return;
    g_stop = false;
    g_running = true;
    g_thread = std::thread(Run);
}

void StopSyncThread()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_running)
            return;
        g_stop = true;
        g_running = false;
    }
    g_wake.notify_all();
    // A sync that frees the library cannot wait for itself.
    if (g_thread.get_id() == std::this_thread::get_id())
        g_thread.detach();
    else
        g_thread.join();
}

void QueueSync(const SyncEntry& sync, DWORD channel, DWORD data)
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_running)
            return;
        g_queue.push_back({sync, channel, data});
    }
    g_wake.notify_one();
}

void FireSyncs(Channel& c, DWORD type)
{
    for (const SyncEntry& s : c.syncs)
        if ((s.type & ~BASS_SYNC_ONETIME) == type)
            QueueSync(s, c.handle, 0);
    c.syncs.erase(std::remove_if(c.syncs.begin(), c.syncs.end(),
                                 [type](const SyncEntry& s) {
                                     return (s.type & ~BASS_SYNC_ONETIME) == type &&
                                            (s.type & BASS_SYNC_ONETIME);
                                 }),
                  c.syncs.end());
}

void WaitForQueuedSyncs()
{
    std::unique_lock lock(g_mutex);
    g_idle.wait(lock, [] { return !g_running || (g_queue.empty() && !g_busy); });
}

}  // namespace zn::bass
