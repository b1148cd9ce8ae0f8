// znFolder: a search folder for one data area of the game: a root, a current folder reached
// by relative, root-relative or absolute paths (resolved character by character, never
// against the file system), and wildcard enumeration. Paths are wide and in Windows form:
// the current and root paths always end with a separator.
#pragma once

#include <string>

#include "platform/win32/windows.h"

class znFolder {
public:
    explicit znFolder(const WCHAR* root = nullptr);
    ~znFolder();
    znFolder(const znFolder&) = delete;
    znFolder& operator=(const znFolder&) = delete;

    // False for a null or empty path; '\' is appended unless it ends with '/' or '\'. The
    // current path becomes the root.
    bool SetRoot(const WCHAR* path);
    bool SetRoot(const std::u16string& path) { return SetRoot(path.c_str()); }
    void SetRootToCurrent();
    const WCHAR* GetRootPath() const { return m_Root.c_str(); }
    const WCHAR* GetCurrentPath() const { return m_Current.c_str(); }

    // "x:..." or "\\..." is absolute, a leading '/' or '\' starts at the root, anything else
    // at the current path; ".." removes the folder before it. False (current path kept) for a
    // null or empty path, a folder without root, or an empty result.
    bool ChangeDir(const WCHAR* path);
    bool ChangeDir(const std::u16string& path) { return ChangeDir(path.c_str()); }
    bool ChangeDirA(const char* path);
    void GoToRoot();

    // Enumerates the current path followed by the mask (which may hold folders, e.g.
    // Fonts\*.ttf). The out path is the file name, or the full path when wanted; it points into
    // this folder and stays valid until the next find call. "." and ".." come like any name.
    bool FindFirst(const WCHAR** out, const WCHAR* mask, bool fullPath);
    bool FindNext(const WCHAR** out, bool fullPath);
    void FindClose();
    // The first match only; no enumeration is left running.
    bool FindFile(const WCHAR** out, const WCHAR* mask, bool fullPath);
    // The same with narrow text in the ANSI code page.
    bool FindFileA(const char** out, const char* mask, bool fullPath);

private:
    bool Found(const WCHAR** out, const WCHAR* name, bool fullPath);

    std::u16string m_Current;
    std::u16string m_Root;
    std::u16string m_LastFound;
    std::string m_LastFoundA;
    std::u16string m_EnumFolder;
    void* m_FindHandle;
};

// The Windows folder + '\' + name in a new buffer the caller frees with delete[]; false and a
// null path for a null or empty name or when the Windows folder cannot be read.
bool GetWindowsSubfolder(WCHAR** out, const WCHAR* name);
