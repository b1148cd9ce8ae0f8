/*
 * Keeps the table from HANDLE values to shared kernel objects, guarded by one mutex. Lookups hand
 * out a shared reference, so an object outlives the closing of its handle while a caller still
 * uses it. WaitForSingleObject relies on this and waits with the mutex free, so other threads can
 * use the table meanwhile.
 */
#include "platform/win32/src/internal.h"

#include <map>
#include <mutex>

namespace zn::win32 {
namespace {
std::mutex g_mutex;
std::map<uintptr_t, std::shared_ptr<KernelObject>> g_handles;
// Handle values are counters, never pointers, so a stale handle cannot reach a new object.
uintptr_t g_next = 0x1000;
}  // namespace

DWORD KernelObject::Wait(DWORD) { return WAIT_FAILED; }

HANDLE AddHandle(std::shared_ptr<KernelObject> object)
{
    std::lock_guard lock(g_mutex);
    // The first handle is 0x1004, the next 0x1008.
    g_next += 4;
    g_handles[g_next] = std::move(object);
    return reinterpret_cast<HANDLE>(g_next);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle)
{
    std::lock_guard lock(g_mutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_handles.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle)
{
    // Declared before the lock, so it is destroyed after the unlock; a destructor that used the
    // table would otherwise deadlock.
    std::shared_ptr<KernelObject> object;  // destroyed outside the lock
    std::lock_guard lock(g_mutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == g_handles.end()) return false;
    object = std::move(it->second);
    g_handles.erase(it);
    return true;
}

}  // namespace zn::win32

using namespace zn::win32;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto object = FindHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}

BOOL CloseHandle(HANDLE handle)
{
    if (!RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
