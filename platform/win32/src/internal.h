// Shared inside the Win32 stand-in only.
#pragma once

#include "platform/win32/windows.h"

#include <memory>
#include <string>
#include <vector>

namespace zn::win32 {

// Text (text.cpp).
char16_t AnsiToUnit(unsigned char byte);
char16_t FoldCase(char16_t c);
bool EqualNoCase(const std::u16string& a, const std::u16string& b);

// Kernel objects behind HANDLE values (handles.cpp): threads, processes, find enumerations.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // WAIT_OBJECT_0 / WAIT_TIMEOUT / WAIT_FAILED.
    virtual DWORD Wait(DWORD milliseconds);
};
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
template <class T> std::shared_ptr<T> FindHandleOf(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}
bool RemoveHandle(HANDLE handle);

// Clock (clock.cpp): milliseconds of the clock behind timeGetTime, 64 bits.
uint64_t NowMs64();
uint64_t NowNs();

// Program launches (shell.cpp), through the test hook when one is set. Returns the child's pid,
// 0 when the hook took it, -1 on failure.
int Spawn(const std::vector<std::string>& argv, const std::string& cwd, bool searchPath);

// Folders (files.cpp).
std::string CurrentDirectoryUtf8();

// Single instance (single_instance.cpp): a window of this class now exists / is gone.
void OnClassWindowCreated(HWND hwnd, const std::string& className);
void OnClassWindowDestroyed(HWND hwnd);
void PollSingleInstance();
// Remote handles are small fake pointers in a range of their own.
bool IsRemoteWindow(HWND hwnd);
bool AskRemoteToRaise(HWND hwnd);
HWND FindRemoteWindow(const std::string& className);

// Windows (window.cpp) used by the single-instance server.
void RaiseWindow(HWND hwnd);

}  // namespace zn::win32

namespace zn::win32 {
// This user's private runtime folder: $XDG_RUNTIME_DIR when it is ours and private, else
// /tmp/qrn-<uid> (made 0700, refused when someone else owns it). Empty when neither will do.
std::string RuntimeFolder();
std::string HomeFolder();
}  // namespace zn::win32
