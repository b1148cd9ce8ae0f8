// The shell's special folders, the Windows folder and the system volume, in Linux terms.
#include "platform/win32/paths.h"
#include "platform/win32/src/internal.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zn::win32 {
namespace {

// lstat does not follow links, so a symbolic link fails the directory test even when it points at
// a private folder. The owner must be the calling user and the group and other bits must all be
// clear: mode 0700 passes, while 0750 leaves 050 after the mask and fails.
bool PrivateFolderOfOurs(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// create_directories returns false for a folder that was already there, so the answer comes from
// asking afterwards whether path is a directory.
bool MakeFolders(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

// Empty when there is neither an absolute XDG_DATA_HOME nor a home folder; callers test for that
// before they append to it or use it.
std::string DataHome()
{
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

// Font files of the system, the user's first: the folders fontconfig reads by default.
void CollectFonts(const std::string& folder, std::map<std::string, std::string>& byName, int depth)
{
    std::error_code ec;
    // is_directory follows symbolic links, so folders linked in a loop could recurse without end.
    // Levels 0 to 8 are read, deeper ones are skipped.
    if (depth > 8) return;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto& entry = *it;
        if (entry.is_directory(ec)) {
            CollectFonts(entry.path().string(), byName, depth + 1);
            continue;
        }
        std::string ext = entry.path().extension().string();
        for (auto& c : ext) c = (char)tolower((unsigned char)c);
        // emplace keeps an entry that is already there, so for a file name found twice the folder
        // collected first wins.
        if (ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".pfb")
            byName.emplace(entry.path().filename().string(), entry.path().string());
    }
}

// Fills "<runtime>/windows/Fonts" with one symbolic link per font file and returns the "windows"
// folder, or an empty string when it cannot be made. The mutex covers both the cached name and the
// filling, so two threads never build the links at once.
std::string WindowsFolder()
{
    static std::mutex mutex;
    static std::string made;  // the folder filled last, kept while it exists
    std::lock_guard lock(mutex);
    std::string runtime = RuntimeFolder();
    if (runtime.empty()) return {};
    std::string folder = runtime + "/windows";
    std::error_code ec;
    // The font folders are scanned again only when the runtime folder has changed or Fonts has
    // disappeared.
    if (folder == made && std::filesystem::is_directory(folder + "/Fonts", ec)) return folder;
    std::string fonts = folder + "/Fonts";
    if (!MakeFolders(fonts)) return {};
    std::map<std::string, std::string> byName;
    std::string home = HomeFolder();
    if (!DataHome().empty()) CollectFonts(DataHome() + "/fonts", byName, 0);
    if (!home.empty()) CollectFonts(home + "/.fonts", byName, 0);
    CollectFonts("/usr/local/share/fonts", byName, 0);
    CollectFonts("/usr/share/fonts", byName, 0);
    for (auto& [name, target] : byName) {
        std::string link = fonts + "/" + name;
        // read_symlink gives an empty path when the link is missing, which differs from the
        // target, so the link is made. A link that is already right is left in place.
        if (std::filesystem::read_symlink(link, ec) != target) {
            std::filesystem::remove(link, ec);
            std::filesystem::create_symlink(target, link, ec);
        }
    }
    // Set only after the links were made, so a call that failed earlier is tried afresh next time.
    made = folder;
    return folder;
}

// A stable 32-bit value for this machine that does not give away the machine id itself.
bool MachineSerial(DWORD* serial)
{
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(file);
        std::string id;
        // A missing file, or a first line under 16 characters, moves on to the next path.
        if (in && std::getline(in, id) && id.size() >= 16) {
            uint32_t h = 2166136261u;
            for (char c : std::string("qrn volume serial:") + id) {
                // FNV-1a over the prefix and the id; the unsigned product wraps at 32 bits.
                // Changing the prefix or the order would change the serial of every machine.
                h ^= (unsigned char)c;
                h *= 16777619u;
            }
            *serial = h;
            return true;
        }
    }
    return false;
}

// The terminator needs a place too, so text of exactly MAX_PATH units is already refused. Nothing
// is written then, and path keeps the empty string its caller put there.
template <class Char> HRESULT CopyFolder(const std::basic_string<Char>& text, Char* path)
{
    if (text.size() >= MAX_PATH) return E_FAIL;
    std::copy(text.begin(), text.end(), path);
    path[text.size()] = 0;
    return S_OK;
}

HRESULT FolderPath(int csidl, std::string* out)
{
    // The low byte names the folder and the higher bits are flags, so CSIDL_APPDATA |
    // CSIDL_FLAG_CREATE still reaches the CSIDL_APPDATA case.
    int folder = csidl & 0xFF;
    std::string path;
    switch (folder) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        path = DataHome();
        break;
    case CSIDL_PERSONAL:
        path = HomeFolder();
        break;
    case CSIDL_FONTS:
        path = WindowsFolder();
        if (!path.empty()) path += "/Fonts";
        break;
    default:
        return E_INVALIDARG;
    }
    if (path.empty()) return E_FAIL;
    std::error_code ec;
    bool exists = std::filesystem::is_directory(path, ec);
    if (!exists && (csidl & CSIDL_FLAG_CREATE)) {
        if (!MakeFolders(path)) return E_FAIL;
        exists = true;
    }
    *out = path;
    return exists ? S_OK : S_FALSE;  // S_FALSE: the folder is known but does not exist
}

}  // namespace

std::string HomeFolder()
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return home;
    // getpwuid returns storage that a later call may overwrite; the folder is copied into the
    // returned string at once.
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// Both candidates must pass PrivateFolderOfOurs, since the window locks and sockets are kept here.
// An XDG_RUNTIME_DIR that fails falls through to the folder under /tmp; when that fails too the
// result is empty.
std::string RuntimeFolder()
{
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && PrivateFolderOfOurs(xdg)) return xdg;
    std::string own = "/tmp/qrn-" + std::to_string(getuid());
    // EEXIST is no error, because an earlier run may have made the folder; its owner and mode are
    // checked next.
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return PrivateFolderOfOurs(own) ? own : std::string();
}

}  // namespace zn::win32

using namespace zn::win32;

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path)
{
    if (!path) return E_INVALIDARG;
    // Cleared first, so each later failure leaves the caller an empty string.
    path[0] = 0;
    std::string folder;
    HRESULT hr = FolderPath(csidl, &folder);
    if (FAILED(hr)) return hr;
    // hr is handed on rather than S_OK: it may be S_FALSE, which FAILED does not count as a
    // failure, so the path is filled in for a missing folder too.
    return FAILED(CopyFolder(Utf8ToUtf16(folder), path)) ? E_FAIL : hr;
}

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path)
{
    if (!path) return E_INVALIDARG;
    path[0] = 0;
    std::string folder;
    HRESULT hr = FolderPath(csidl, &folder);
    if (FAILED(hr)) return hr;
    return FAILED(CopyFolder(Utf16ToAnsi(Utf8ToUtf16(folder)), path)) ? E_FAIL : hr;
}

namespace {
template <class Char>
UINT CopyWindowsFolder(const std::basic_string<Char>& text, Char* buffer, UINT size)
{
    if (text.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // Too small a buffer returns the size needed with the terminator, success the length without
    // it. For a path of 22 units, size 22 returns 23 and writes nothing; size 23 returns 22.
    if (!buffer || size < text.size() + 1) return (UINT)text.size() + 1;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return (UINT)text.size();
}
}  // namespace

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size)
{
    return CopyWindowsFolder(Utf8ToUtf16(WindowsFolder()), buffer, size);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    return CopyWindowsFolder(Utf16ToAnsi(Utf8ToUtf16(WindowsFolder())), buffer, size);
}

BOOL GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize,
                           LPDWORD serialNumber, LPDWORD maxComponentLength,
                           LPDWORD fileSystemFlags, LPSTR fileSystemName, DWORD fileSystemNameSize)
{
    // One volume: the root, whatever drive letter names it.
    if (rootPath) {
        std::string root = rootPath;
        // "C:\" and "c:/" are accepted, with any letter; "C:" alone or a longer path is refused.
        bool drive = root.size() == 3 && isalpha((unsigned char)root[0]) && root[1] == ':' &&
                     (root[2] == '\\' || root[2] == '/');
        if (!drive && root != "\\" && root != "/") {
            SetLastError(ERROR_INVALID_NAME);
            return FALSE;
        }
    }
    DWORD serial;
    if (!MachineSerial(&serial)) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    char label[16];
    // The upper half of the serial as four hex digits: 0x1A2B3C4D gives "QRN1A2B", which needs a
    // buffer of 8.
    snprintf(label, sizeof label, "QRN%04X", (unsigned)(serial >> 16));
    const char* fsName = "EXT";
    // Both sizes are checked before anything is written, so a failing call leaves all the outputs
    // untouched.
    if ((volumeName && volumeNameSize < strlen(label) + 1) ||
        (fileSystemName && fileSystemNameSize < strlen(fsName) + 1)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (volumeName) strcpy(volumeName, label);
    if (serialNumber) *serialNumber = serial;
    if (maxComponentLength) *maxComponentLength = 255;
    if (fileSystemFlags) *fileSystemFlags = 0x3;  // case-preserving, case-sensitive names
    if (fileSystemName) strcpy(fileSystemName, fsName);
    return TRUE;
}
