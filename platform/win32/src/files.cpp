// Files and folders under Windows names.
//
// Game code writes paths the Windows way ("Data\Menu\intro.xml") and in whatever case its data
// files mention, while Linux separates with "/" and tells "Intro.xml" from "intro.xml". Every path
// therefore goes through ResolvePath: each component is taken as written when it exists, else the
// first name of its folder (in sorted order) that equals it without regard to case.
#include "platform/win32/paths.h"
#include "platform/win32/src/internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zn::win32 {
namespace {

// Both separators count, so "Data\Menu/intro.xml" splits into three components.
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// lstat looks at the link itself, so a dangling link counts as existing: ResolvePath keeps its
// name as written, and the rename calls treat it as an occupied target.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// An empty folder leaves the name relative, and a folder that ends in "/" gets no second one: "/"
// and "Data" give "/Data".
std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The entry of folder that equals name without regard to case, or "" when there is none.
std::string FindNoCase(const std::string& folder, const std::u16string& name)
{
    // Join leaves a name relative when the folder is empty, so the search for it has to look in
    // "." to match.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string best;
    while (dirent* e = readdir(dir)) {
        std::string entry = e->d_name;
        // readdir returns names in no useful order, so the smallest match is kept to make the
        // choice repeatable. For "intro.xml" with both "Intro.xml" and "INTRO.xml" present,
        // "INTRO.xml" wins because "N" sorts before "n".
        if (EqualNoCase(Utf8ToUtf16(entry), name) && (best.empty() || entry < best)) best = entry;
    }
    closedir(dir);
    return best;
}

// ENOENT becomes "file not found" here. Callers for which it means a missing folder, such as
// CreateDirectoryW and StartFind, choose ERROR_PATH_NOT_FOUND themselves before coming here.
DWORD ErrorFromErrno(int e)
{
    switch (e) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
    case EINVAL:
        return ERROR_INVALID_NAME;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

// Reads errno, so it has to run right after the failed call, before another library call can
// change it.
void SetErrorFromErrno() { SetLastError(ErrorFromErrno(errno)); }

// Copies text with its terminator when it fits; the Win32 size rules for "get a path" calls.
template <class Char> DWORD CopyOut(const std::basic_string<Char>& text, Char* buffer, DWORD size)
{
    // A null or short buffer is left untouched and the result is the size needed, terminator
    // included; success returns the length without it. For "/home", size 5 returns 6, while size 6
    // copies the text and returns 5.
    if (!buffer || size < text.size() + 1) return (DWORD)text.size() + 1;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return (DWORD)text.size();
}

// "*" and "?" against a name, without regard to case. Windows' own "*.*" means every name.
bool WildcardMatch(const char16_t* p, const char16_t* s)
{
    // The last star seen and the place in the name where its match currently ends. On a mismatch
    // the star swallows one more character and matching restarts behind it. With "*.xml" and
    // "a.b.xml" the first dot fits but "x" meets "b", so the star grows until the second dot fits.
    const char16_t* star = nullptr;
    const char16_t* resume = nullptr;
    while (*s) {
        if (*p == u'*') {
            star = p++;
            resume = s;
        } else if (*p == u'?' || (*p && FoldCase(*p) == FoldCase(*s))) {
            ++p;
            ++s;
        } else if (star) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == u'*') ++p;
    // The name is used up, so the pattern must be as well, apart from stars that match nothing:
    // "a*" accepts "a", "a?" does not.
    return *p == 0;
}

bool PatternMatch(std::u16string pattern, const std::u16string& name)
{
    // Answered here because WildcardMatch would insist on a real dot and leave out a name such as
    // "README".
    if (pattern == u"*.*" || pattern == u"*") return true;
    // "name." asks for names without an extension, as on Windows.
    if (!pattern.empty() && pattern.back() == u'.' && pattern != u"." && pattern != u"..") {
        // "readme." accepts "README" but not "readme.txt"; the dot is then dropped because the
        // name has none to match it. "." and ".." are let through, so "*." still lists them.
        if (name.find(u'.') != std::u16string::npos && name != u"." && name != u"..") return false;
        pattern.pop_back();
    }
    return WildcardMatch(pattern.c_str(), name.c_str());
}

// The constant is the number of seconds from 1601 to 1970, so t = 0 gives 116444736000000000
// ticks. A time before 1970 wraps in the cast, and the addition wraps it back to the right value.
// Nanoseconds are rounded down: 250 ns adds 2 ticks.
void FileTimeFrom(time_t t, long ns, FILETIME* ft)
{
    // 100 ns ticks since 1601.
    uint64_t ticks = ((uint64_t)t + 11644473600ull) * 10000000ull + (uint64_t)ns / 100;
    ft->dwLowDateTime = (DWORD)ticks;
    ft->dwHighDateTime = (DWORD)(ticks >> 32);
}

// FILE_ATTRIBUTE_NORMAL stands alone, given when no other bit is set. Read-only follows the
// owner's write bit, not what this process may do: a plain file of mode 0444 is READONLY, one of
// mode 0644 is NORMAL. A pipe or socket is a DEVICE.
DWORD AttributesOf(const struct stat& st)
{
    DWORD a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) a |= FILE_ATTRIBUTE_DEVICE;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// One name of a listing with its data as read by StartFind; later changes to the file do not show
// here.
struct FoundEntry {
    std::u16string name;
    DWORD attributes;
    uint64_t size;
    FILETIME created, accessed, written;
};

// The enumeration behind a find handle: the complete sorted listing and the index of the entry to
// hand out next. It does not override Wait, so waiting on a find handle gives WAIT_FAILED.
class FindObject : public KernelObject {
public:
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

// Reads, filters and sorts the whole folder at once, so files made or deleted during the
// enumeration do not disturb it. The result is either null with the last error set or an object
// with at least one entry, which First relies on.
std::shared_ptr<FindObject> StartFind(const std::u16string& pattern)
{
    size_t cut = pattern.find_last_of(u"\\/");
    // The separator stays with the folder part. For "\*.xml" that part is "\", which resolves to
    // the root; without the separator it would be empty and mean the current directory.
    std::u16string folderPart = cut == std::u16string::npos ? u"" : pattern.substr(0, cut + 1);
    std::u16string namePart = cut == std::u16string::npos ? pattern : pattern.substr(cut + 1);
    // A pattern that ends in a separator, such as "Data\", names no entry to look for.
    if (namePart.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::string folder =
        folderPart.empty() ? CurrentDirectoryUtf8() : ResolvePath(folderPart.c_str());
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        // What is missing here is the folder, not a file in it, hence a different code from the
        // one ErrorFromErrno gives for ENOENT.
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : ErrorFromErrno(errno));
        return nullptr;
    }
    auto find = std::make_shared<FindObject>();
    while (dirent* e = readdir(dir)) {
        std::u16string name = Utf8ToUtf16(e->d_name);
        // cFileName holds MAX_PATH units, so a wide name must be shorter than that to leave room
        // for the terminator Fill writes.
        if (name.size() >= MAX_PATH || !PatternMatch(namePart, name)) continue;
        struct stat st;
        // stat follows links, so a link is listed with the kind, size and times of its target. A
        // dangling link falls back to its own data, and an entry deleted since readdir is skipped.
        if (stat(Join(folder, e->d_name).c_str(), &st) != 0 &&
            lstat(Join(folder, e->d_name).c_str(), &st) != 0)
            continue;
        FoundEntry f;
        f.name = name;
        f.attributes = AttributesOf(st);
        f.size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
        FileTimeFrom(st.st_ctim.tv_sec, st.st_ctim.tv_nsec, &f.created);
        FileTimeFrom(st.st_atim.tv_sec, st.st_atim.tv_nsec, &f.accessed);
        FileTimeFrom(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, &f.written);
        find->entries.push_back(std::move(f));
    }
    closedir(dir);
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // The order of a Windows volume: by name without regard to case.
    std::sort(find->entries.begin(), find->entries.end(),
              [](const FoundEntry& a, const FoundEntry& b) {
                  for (size_t i = 0; i < a.name.size() && i < b.name.size(); ++i) {
                      char16_t x = FoldCase(a.name[i]), y = FoldCase(b.name[i]);
                      if (x != y) return x < y;
                  }
                  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
                  // Names that differ in case alone still need a fixed order, or their places
                  // would depend on readdir: "Intro.xml" comes before "intro.xml".
                  return a.name < b.name;
              });
    return find;
}

// Serves both the wide and the ANSI structure, which share these field names. The size is split
// into two halves: 5 GiB, 0x140000000, becomes high 1 and low 0x40000000.
template <class Data> void FillHeader(const FoundEntry& e, Data* data)
{
    data->dwFileAttributes = e.attributes;
    data->ftCreationTime = e.created;
    data->ftLastAccessTime = e.accessed;
    data->ftLastWriteTime = e.written;
    data->nFileSizeHigh = (DWORD)(e.size >> 32);
    data->nFileSizeLow = (DWORD)e.size;
    data->dwReserved0 = 0;
    data->dwReserved1 = 0;
    data->cAlternateFileName[0] = 0;
}

void Fill(const FoundEntry& e, WIN32_FIND_DATAW* data)
{
    FillHeader(e, data);
    // StartFind admits no name of MAX_PATH units or more, so the copy and its terminator fit.
    std::copy(e.name.begin(), e.name.end(), data->cFileName);
    data->cFileName[e.name.size()] = 0;
}

void Fill(const FoundEntry& e, WIN32_FIND_DATAA* data)
{
    FillHeader(e, data);
    std::string name = Utf16ToAnsi(e.name);
    std::copy(name.begin(), name.end(), data->cFileName);
    data->cFileName[name.size()] = 0;
}

// A handle of another kind fails the cast in FindHandleOf and is reported as invalid. At the end
// the index stays put, so further calls keep giving ERROR_NO_MORE_FILES. The shared pointer keeps
// the listing alive for this call even if the handle is closed meanwhile.
template <class Data> BOOL Next(HANDLE find, Data* data)
{
    auto object = FindHandleOf<FindObject>(find);
    if (!object || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->next >= object->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    Fill(object->entries[object->next++], data);
    return TRUE;
}

// The entry is filled in before the handle exists, and next is already 1 when the handle is handed
// out, so the first call of Next gives the second entry. The table then owns the listing until
// FindClose.
template <class Data> HANDLE First(const std::u16string& pattern, Data* data)
{
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto find = StartFind(pattern);
    if (!find) return INVALID_HANDLE_VALUE;
    Fill(find->entries[find->next++], data);
    return AddHandle(find);
}

// The link names the running program; an empty result means it could not be read, which the
// GetModuleFileName calls report as an error.
std::string ModulePath()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace

// The error_code form reports failure as an empty string, for example when the current directory
// has been deleted.
std::string CurrentDirectoryUtf8()
{
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

// Builds an absolute path from left to right, looking up each component in the folder resolved so
// far. With "/data/Intro.xml" on disk, "C:\Data\intro.xml" becomes "/data/Intro.xml". Null or
// empty input gives "", which the system calls then reject.
std::string ResolvePath(const char16_t* path)
{
    if (!path || !*path) return {};
    std::u16string p = path;
    size_t i = 0;
    std::string result;
    // Setting bit 32 turns an ASCII capital into its small letter, so one range test covers "C:"
    // and "c:". The letter itself is dropped: "C:\x" and "D:\x" both give "/x".
    if (p.size() >= 2 && p[1] == u':' && ((p[0] | 32) >= u'a' && (p[0] | 32) <= u'z')) {
        result = "/";  // a drive prefix stands for the root
        i = 2;
    } else if (IsSeparator(p[0])) {
        result = "/";
    } else {
        result = CurrentDirectoryUtf8();
    }
    // Cleared at the first component that is not found, since nothing below a missing folder can
    // be matched. The rest is kept as written, so a path to something about to be created still
    // comes out whole: "data\New\a.txt" may give "/game/Data/New/a.txt".
    bool resolving = true;
    while (i < p.size()) {
        while (i < p.size() && IsSeparator(p[i])) ++i;
        size_t end = i;
        while (end < p.size() && !IsSeparator(p[end])) ++end;
        if (end == i) break;
        std::u16string name = p.substr(i, end - i);
        std::string written = Utf16ToUtf8(name);
        std::string candidate = Join(result, written);
        // "." and ".." are passed on for the system to follow, so the result can still contain
        // them.
        if (resolving && name != u"." && name != u".." && !Exists(candidate)) {
            std::string found = FindNoCase(result, name);
            if (found.empty())
                resolving = false;
            else
                candidate = Join(result, found);
        }
        result = candidate;
        i = end;
    }
    // A closing separator is kept so that the system still insists on a folder: "intro.xml\" fails
    // instead of naming the file. The second test keeps "\" from becoming "//".
    if (IsSeparator(p.back()) && result.back() != '/') result += '/';
    return result;
}

std::string ResolvePathUtf8(const std::string& path)
{
    return ResolvePath(Utf8ToUtf16(path).c_str());
}
std::string ResolvePathA(const char* path)
{
    return path ? ResolvePath(AnsiToUtf16(path).c_str()) : std::string();
}

// Follows links, so a link to a plain file counts; a folder, a pipe or a missing path does not.
bool IsPlainFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Works like fopen but refuses anything that is not a plain file. On failure it returns null with
// errno set; on success the caller owns the stream, and fclose closes the descriptor with it.
FILE* OpenPlainFile(const std::string& path, const char* mode)
{
    if (!mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    const bool both = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = both ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    // Together with O_CREAT this makes "wx" fail with EEXIST instead of emptying an existing file.
    if (std::strchr(mode, 'x')) flags |= O_EXCL;
    // Without O_NONBLOCK the open of a named pipe waits for a writer (or reader) forever. Its
    // type is known only once it is open; truncation never applies to anything but a plain file.
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // Zeroed so that a failed fstat reads as "not a folder" below and ends in EACCES.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The error is chosen before close, which may overwrite errno.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
        close(fd);
        errno = error;
        return nullptr;
    }
    // O_NONBLOCK was wanted for the open alone; the stream gets the descriptor without it.
    const int status = fcntl(fd, F_GETFL);
    if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    // fdopen does not truncate, so emptying the file for "w" rests on O_TRUNC above. Until it
    // succeeds the descriptor belongs to this function and has to be closed here.
    FILE* file = fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

}  // namespace zn::win32

using namespace zn::win32;

namespace {
std::u16string WideOf(LPCSTR text) { return text ? AnsiToUtf16(text) : std::u16string(); }

// The ANSI calls use this before WideOf, which turns null into an empty string and would hide the
// error. The void pointer lets it take both character types.
bool CheckPath(const void* path)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}
}  // namespace

FILE* _wfopen(const WCHAR* path, const WCHAR* mode)
{
    if (!path || !mode || !*path) {
        errno = EINVAL;
        return nullptr;
    }
    std::string m;
    // Reading stops at the comma and letters not listed are dropped, so "rt, ccs=UTF-8" opens as
    // "r". What remains must begin with r, w or a.
    for (const WCHAR* c = mode; *c && *c != u','; ++c) {
        if (*c == u'r' || *c == u'w' || *c == u'a' || *c == u'+' || *c == u'b' || *c == u'x')
            m.push_back((char)*c);
    }
    if (m.empty() || (m[0] != 'r' && m[0] != 'w' && m[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    return OpenPlainFile(ResolvePath(path), m.c_str());
}

int _wmkdir(const WCHAR* path)
{
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    return mkdir(ResolvePath(path).c_str(), 0777);
}

int _wrmdir(const WCHAR* path)
{
    // The comma expression sets errno and yields the -1 in one go.
    return path ? rmdir(ResolvePath(path).c_str()) : (errno = EINVAL, -1);
}
int _wremove(const WCHAR* path)
{
    return path ? remove(ResolvePath(path).c_str()) : (errno = EINVAL, -1);
}

int _wrename(const WCHAR* from, const WCHAR* to)
{
    if (!from || !to) {
        errno = EINVAL;
        return -1;
    }
    // The target is resolved without regard to case too, so renaming to "save.dat" is refused when
    // "Save.dat" exists.
    std::string target = ResolvePath(to);
    if (Exists(target)) {
        errno = EEXIST;  // the C runtime of Windows never replaces
        return -1;
    }
    return rename(ResolvePath(from).c_str(), target.c_str());
}

// The path comes out in Linux form, with "/" and no drive. ResolvePath takes it back unchanged
// because a leading separator means the root.
DWORD GetCurrentDirectoryW(DWORD bufferSize, LPWSTR buffer)
{
    std::string cwd = CurrentDirectoryUtf8();
    if (cwd.empty()) {
        SetErrorFromErrno();
        return 0;
    }
    return CopyOut(Utf8ToUtf16(cwd), buffer, bufferSize);
}

DWORD GetCurrentDirectoryA(DWORD bufferSize, LPSTR buffer)
{
    std::string cwd = CurrentDirectoryUtf8();
    if (cwd.empty()) {
        SetErrorFromErrno();
        return 0;
    }
    // Converted before CopyOut because the size given and the size returned count ANSI bytes, not
    // UTF-8 ones.
    return CopyOut(Utf16ToAnsi(Utf8ToUtf16(cwd)), buffer, bufferSize);
}

// Changes the directory of the whole process, and with it the start of each relative path resolved
// afterwards.
BOOL SetCurrentDirectoryW(LPCWSTR path)
{
    if (!CheckPath(path)) return FALSE;
    if (chdir(ResolvePath(path).c_str()) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL SetCurrentDirectoryA(LPCSTR path)
{
    return CheckPath(path) && SetCurrentDirectoryW(WideOf(path).c_str());
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES)
{
    if (!CheckPath(path)) return FALSE;
    if (mkdir(ResolvePath(path).c_str(), 0777) != 0) {
        // For mkdir, ENOENT means that the parent folder is missing.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security)
{
    return CheckPath(path) && CreateDirectoryW(WideOf(path).c_str(), security);
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    if (!CheckPath(path)) return FALSE;
    if (rmdir(ResolvePath(path).c_str()) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// Follows links, so a link to a folder reports a folder and a dangling link reports a missing
// file.
DWORD GetFileAttributesW(LPCWSTR path)
{
    if (!CheckPath(path)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (!*path || stat(ResolvePath(path).c_str(), &st) != 0) {
        SetLastError(*path ? ErrorFromErrno(errno) : ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st);
}

DWORD GetFileAttributesA(LPCSTR path)
{
    return CheckPath(path) ? GetFileAttributesW(WideOf(path).c_str()) : INVALID_FILE_ATTRIBUTES;
}

BOOL DeleteFileW(LPCWSTR path)
{
    if (!CheckPath(path)) return FALSE;
    std::string p = ResolvePath(path);
    struct stat st;
    // lstat keeps a link to a folder deletable, since the link itself is not a folder; a real
    // folder is left to RemoveDirectoryW.
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(p.c_str()) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path) { return CheckPath(path) && DeleteFileW(WideOf(path).c_str()); }

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if (!CheckPath(from) || !CheckPath(to)) return FALSE;
    std::string source = ResolvePath(from), target = ResolvePath(to);
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    // rename replaces an existing file without asking, so the refusal has to come before it.
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && Exists(target)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (rename(source.c_str(), target.c_str()) == 0) {
        // sync flushes all file systems, not just this file, so the call can take a while.
        if (flags & MOVEFILE_WRITE_THROUGH) sync();
        return TRUE;
    }
    // rename cannot cross file systems. A plain file is then copied, and the source is removed
    // after the copy has succeeded, so a failed copy leaves it in place. Overwriting is right here
    // because an unwanted target was refused above.
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(st.st_mode)) {
        std::error_code ec;
        std::filesystem::copy_file(source, target,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec && unlink(source.c_str()) == 0) return TRUE;
    }
    SetErrorFromErrno();
    return FALSE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
    return CheckPath(from) && CheckPath(to) &&
           MoveFileExW(WideOf(from).c_str(), WideOf(to).c_str(), flags);
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
    if (!CheckPath(pattern)) return INVALID_HANDLE_VALUE;
    return First(pattern, data);
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    if (!CheckPath(pattern)) return INVALID_HANDLE_VALUE;
    return First(WideOf(pattern), data);
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) { return Next(find, data); }
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) { return Next(find, data); }

BOOL FindClose(HANDLE find)
{
    // The type check keeps this call from closing a handle of another kind, such as a thread's.
    if (!FindHandleOf<FindObject>(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return RemoveHandle(find) ? TRUE : FALSE;
}

namespace {
// Windows truncates the module path and terminates it, returning the size it was given.
template <class Char>
DWORD CopyTruncated(const std::basic_string<Char>& text, Char* buffer, DWORD size)
{
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Strictly less, to leave room for the terminator.
    if (text.size() < size) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
        return (DWORD)text.size();
    }
    // "/opt/g" with size 4 gives "/op" and returns 4, whereas size 7 fits it all and returns 6. A
    // result equal to the size thus tells the caller to try again with a larger buffer.
    std::copy(text.begin(), text.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
}  // namespace

// A null module means the running program; other modules have no path here and fail with
// ERROR_INVALID_HANDLE.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    std::string path = module ? std::string() : ModulePath();
    if (path.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return CopyTruncated(Utf8ToUtf16(path), buffer, size);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    std::string path = module ? std::string() : ModulePath();
    if (path.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return CopyTruncated(Utf16ToAnsi(Utf8ToUtf16(path)), buffer, size);
}
