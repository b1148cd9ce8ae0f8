/*
 * Keeps a root path and a current path as text and lists files below the current one. ChangeDir
 * builds its answer in a local string, removing a parent step as soon as the separator after it is
 * written, and stores it only at the end, so an early return changes nothing. Enumeration runs on
 * a single Win32 find handle: FindFirst closes the previous one and opens the next, FindNext
 * advances it, and Found copies each name into a member that the caller's pointer refers to.
 */
#include "engine/core/folder.h"

#include "engine/core/text.h"

namespace {
bool IsSeparator(WCHAR c) { return c == u'/' || c == u'\\'; }

bool EndsWithSeparator(const std::u16string& s) { return !s.empty() && IsSeparator(s.back()); }

// The result ends with "\..\" (or, at the end of the input, "\.."): removes the folder name
// before the ".." and the ".."; at the end of the input also the separator before that folder.
// False when there is no separator before the folder name: the ".." stays.
bool RemoveParent(std::u16string& result, bool atEnd)
{
    size_t dotsSeparator = result.size() - (atEnd ? 3 : 4);
    // Nothing stands before the separator; without this test the subtraction below would wrap.
    if (dotsSeparator == 0) return false;
    size_t k = result.find_last_of(u"/\\", dotsSeparator - 1);
    if (k == std::u16string::npos) return false;
    result.resize(atEnd ? k : k + 1);
    return true;
}

bool EndsWithParentStep(const std::u16string& r)
{
    size_t n = r.size();
    return n >= 4 && IsSeparator(r[n - 4]) && r[n - 3] == u'.' && r[n - 2] == u'.' &&
           IsSeparator(r[n - 1]);
}

bool EndsWithTrailingParent(const std::u16string& r)
{
    size_t n = r.size();
    return n >= 3 && IsSeparator(r[n - 3]) && r[n - 2] == u'.' && r[n - 1] == u'.';
}
}  // namespace

znFolder::znFolder(const WCHAR* root) : m_FindHandle(INVALID_HANDLE_VALUE) { SetRoot(root); }

znFolder::~znFolder() { FindClose(); }

bool znFolder::SetRoot(const WCHAR* path)
{
    if (!path || !*path) return false;
    m_Root = path;
    if (!IsSeparator(m_Root.back())) m_Root += u'\\';
    m_Current = m_Root;
    return true;
}

void znFolder::SetRootToCurrent()
{
    std::u16string current = m_Current;
    SetRoot(current.c_str());
}

bool znFolder::ChangeDir(const WCHAR* path)
{
    if (!path || !*path || m_Root.empty()) return false;
    bool absolute = path[1] == u':' || (path[0] == u'\\' && path[1] == u'\\');
    bool fromRoot = !absolute && IsSeparator(path[0]);
    std::u16string result = absolute ? std::u16string() : fromRoot ? m_Root : m_Current;

    bool reachedEnd = true;
    bool previousWasSeparator = false;  // the previous input character was a separator we wrote
    for (const WCHAR* p = path; *p; ++p) {
        if (!IsSeparator(*p)) {
            result += *p;
            previousWasSeparator = false;
            continue;
        }
        if (previousWasSeparator) {
            if (absolute) continue;  // dropped
            reachedEnd = false;  // a doubled separator ends a relative path
            break;
        }
        if (!EndsWithSeparator(result)) {
            result += u'\\';
            previousWasSeparator = true;
        }
        if (EndsWithParentStep(result) && !RemoveParent(result, false)) {
            reachedEnd = false;
            break;
        }
    }
    // The loop looks for parent steps only at separators, so a last .. without one is handled
    // here. RemoveParent also cuts the separator before the folder, and it is added back below.
    if (reachedEnd && EndsWithTrailingParent(result)) RemoveParent(result, true);

    if (result.empty()) return false;
    if (!EndsWithSeparator(result)) result += u'\\';
    m_Current = result;
    return true;
}

bool znFolder::ChangeDirA(const char* path)
{
    if (!path) return false;
    std::u16string wide;
    if (!ToWide(path, wide, CP_ACP)) return false;
    return ChangeDir(wide.c_str());
}

void znFolder::GoToRoot() { ChangeDir(u"/"); }

bool znFolder::Found(const WCHAR** out, const WCHAR* name, bool fullPath)
{
    m_LastFound = fullPath ? m_EnumFolder + name : std::u16string(name);
    if (out) *out = m_LastFound.c_str();
    return true;
}

bool znFolder::FindFirst(const WCHAR** out, const WCHAR* mask, bool fullPath)
{
    if (!mask) return false;
    // One enumeration at a time: a running one is closed rather than leaked.
    FindClose();
    std::u16string search = m_Current + mask;
    WIN32_FIND_DATAW data;
    m_FindHandle = FindFirstFileW(search.c_str(), &data);
    size_t last = search.find_last_of(u"/\\");
    // A mask may separate with '/' too; the folder part must still end where the name begins.
    m_EnumFolder = last == std::u16string::npos ? m_Current : search.substr(0, last) + u'\\';
    if (m_FindHandle == INVALID_HANDLE_VALUE) return false;
    return Found(out, data.cFileName, fullPath);
}

bool znFolder::FindNext(const WCHAR** out, bool fullPath)
{
    WIN32_FIND_DATAW data;
    if (m_FindHandle == INVALID_HANDLE_VALUE || !FindNextFileW(m_FindHandle, &data)) {
        // Closing at the end makes further calls return false without asking Windows.
        FindClose();
        return false;
    }
    return Found(out, data.cFileName, fullPath);
}

void znFolder::FindClose()
{
    // The :: is needed to reach the Win32 function, as the member of the same name hides it.
    if (m_FindHandle != INVALID_HANDLE_VALUE) ::FindClose(m_FindHandle);
    m_FindHandle = INVALID_HANDLE_VALUE;
    m_EnumFolder.clear();
}

bool znFolder::FindFile(const WCHAR** out, const WCHAR* mask, bool fullPath)
{
    bool found = FindFirst(out, mask, fullPath);
    // Closing leaves m_LastFound untouched, so the pointer in out still holds. An enumeration
    // running before the call is ended too.
    FindClose();
    return found;
}

bool znFolder::FindFileA(const char** out, const char* mask, bool fullPath)
{
    if (!mask) return false;
    std::u16string wide;
    if (!ToWide(mask, wide, CP_ACP)) return false;
    const WCHAR* found = nullptr;
    if (!FindFile(&found, wide.c_str(), fullPath)) return false;
    ToNarrow(found, m_LastFoundA, CP_ACP);
    if (out) *out = m_LastFoundA.c_str();
    return true;
}

bool GetWindowsSubfolder(WCHAR** out, const WCHAR* name)
{
    if (!out) return false;
    *out = nullptr;
    if (!name || !*name) return false;
    UINT nameLength = static_cast<UINT>(lstrlenW(name));
    for (UINT size = nameLength + 263;; size += 32) {
        WCHAR* buffer = new WCHAR[size];
        // When the buffer is too small, Windows returns the size it needs, so a length below size
        // means the path was written.
        UINT length = GetWindowsDirectoryW(buffer, size);
        if (length == 0) {
            delete[] buffer;
            return false;
        }
        // Room for the folder, '\', the name and the terminator.
        if (length < size && length + nameLength + 2 <= size) {
            buffer[length] = u'\\';
            // Runs up to and including nameLength to copy the terminator. C:\Windows and Fonts
            // need 10 + 5 + 2 = 17 units.
            for (UINT i = 0; i <= nameLength; ++i) buffer[length + 1 + i] = name[i];
            *out = buffer;
            return true;
        }
        delete[] buffer;
        if (size > 32768) return false;
    }
}
