/*
 * Runs the Windows file and folder calls on a POSIX file system and checks both their results and
 * the files left on disk. Most tests fill a TempDir and enter it through InFolder, so that
 * relative Windows paths resolve there. InFolder is declared after TempDir and is therefore
 * destroyed first, which leaves the folder before TempDir goes. Current folder, environment
 * variables and last error are shared state: tests restore the first two, and read the last error
 * straight after the call that set it.
 */
#include "platform/win32/paths.h"
#include "platform/win32/windows.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using zn::test::TempDir;

std::u16string W(const std::string& utf8) { return zn::win32::Utf8ToUtf16(utf8); }

// Changes the current folder for one test.
class InFolder {
public:
    // The old folder is stored before the constructor body changes it, and the destructor goes
    // back even when an assertion ends the test early.
    explicit InFolder(const fs::path& p) : m_old(fs::current_path()) { fs::current_path(p); }
    ~InFolder() { fs::current_path(m_old); }

private:
    fs::path m_old;
};

// Returns a set because the order of a folder listing is not fixed. No match gives an empty set.
std::set<std::u16string> FindAll(const std::u16string& pattern)
{
    std::set<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.insert(data.cFileName);
    while (FindNextFileW(h, &data));
    // FindNextFileW returns false both at the end and on failure, and only the last error tells
    // them apart. It is read before FindClose can change it.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
}

TEST(Paths, SeparatorsAndCaseFallbackComponentByComponent)
{
    TempDir dir;
    dir.Write("Data/Menu/Intro.xml", "<intro/>");
    dir.Write("Data/menu2/a.txt", "a");
    InFolder in(dir.path());
    // Asked from the system after entering the folder, so a temporary path that goes through a
    // link still compares equal.
    std::string root = fs::current_path().string();
    struct Case {
        std::u16string asked;
        std::string found;
    };
    // Either slash separates, doubled ones count as one, and each existing part takes its spelling
    // from disk. A leading dot and a trailing separator are kept, and the C: drive stands for the
    // root folder.
    const Case cases[] = {
        {u"Data\\Menu\\Intro.xml", root + "/Data/Menu/Intro.xml"},
        {u"data/MENU\\intro.XML", root + "/Data/Menu/Intro.xml"},
        {u"DATA\\\\menu2//A.TXT", root + "/Data/menu2/a.txt"},
        {u".\\data\\menu\\", root + "/./Data/Menu/"},
        // Missing parts are kept as written, so new files land where the game asked.
        {u"data\\New Folder\\Save.xml", root + "/Data/New Folder/Save.xml"},
        {W(root) + u"\\DATA\\Menu", root + "/Data/Menu"},
        {u"C:\\tmp", "/tmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(zn::win32::ResolvePath(c.asked.c_str()), c.found);

    FILE* f = _wfopen(u"DATA\\menu\\INTRO.xml", u"rb");
    ASSERT_NE(f, nullptr);
    char text[16] = {};
    // The length of "<intro/>". The zeroed array leaves a terminator after it for the string
    // comparison.
    EXPECT_EQ(fread(text, 1, sizeof text, f), 8u);
    fclose(f);
    EXPECT_STREQ(text, "<intro/>");
    EXPECT_EQ(_wfopen(u"Data\\Menu\\missing.xml", u"rb"), nullptr);
    EXPECT_EQ(GetFileAttributesW(u"data\\menu") & FILE_ATTRIBUTE_DIRECTORY,
              (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(u"data\\menu\\intro.xml"), (DWORD)FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("data\\nothing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(Paths, FindFirstFileWildcards)
{
    TempDir dir;
    for (const char* name : {"Fonts/a.ttf", "Fonts/B.TTF", "Fonts/c.ttf.bak", "Fonts/readme",
                             "Fonts/x1.otf", "Fonts/xy.otf"})
        dir.Write(name, "x");
    InFolder in(dir.path());
    struct Case {
        std::u16string pattern;
        std::set<std::u16string> names;
    };
    // "*." matches names without an extension, including the two dot entries, while "*.*" matches
    // all names, even "readme". "*.ttf" has to match the end of the name, so "c.ttf.bak" is left
    // out.
    const Case cases[] = {
        {u"fonts\\*.ttf", {u"a.ttf", u"B.TTF"}},
        {u"Fonts/x?.otf", {u"x1.otf", u"xy.otf"}},
        {u"FONTS\\*.", {u".", u"..", u"readme"}},
        {u"Fonts\\README", {u"readme"}},
        {u"Fonts\\*.*",
         {u".", u"..", u"a.ttf", u"B.TTF", u"c.ttf.bak", u"readme", u"x1.otf", u"xy.otf"}},
        {u"Fonts\\*.png", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FindAll(c.pattern), c.names);

    WIN32_FIND_DATAW data;
    // Cleared so that the error checked below must come from this search.
    SetLastError(0);
    EXPECT_EQ(FindFirstFileW(u"Fonts\\*.png", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(u"NoSuchFolder\\*", &data), INVALID_HANDLE_VALUE);
    // A missing folder gives another error than an existing folder without a match, so callers can
    // tell the two apart.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    HANDLE h = FindFirstFileW(u"fonts\\a.TTF", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 1u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    FindClose(h);
    EXPECT_FALSE(FindClose(h));  // a closed handle is no handle
}

TEST(Folders, CurrentFolderAndItsSizeRules)
{
    TempDir dir;
    dir.Write("Sub Folder/x", "");
    InFolder in(dir.path());
    std::u16string cwd = W(fs::current_path().string());
    EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), cwd.size() + 1);
    // One character short: there is room for the path but not for its terminator. The call then
    // returns the size needed, terminator included, and on success the length without it.
    std::vector<WCHAR> small(cwd.size());
    EXPECT_EQ(GetCurrentDirectoryW((DWORD)small.size(), small.data()), cwd.size() + 1);
    std::vector<WCHAR> buf(cwd.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryW((DWORD)buf.size(), buf.data()), cwd.size());
    EXPECT_EQ(std::u16string(buf.data()), cwd);

    EXPECT_TRUE(SetCurrentDirectoryW(u"sub folder"));
    EXPECT_EQ(fs::current_path().filename(), "Sub Folder");
    // A failed change must leave the current folder as it was, as the next call goes up from "Sub
    // Folder".
    EXPECT_FALSE(SetCurrentDirectoryA("..\\nowhere"));
    EXPECT_TRUE(SetCurrentDirectoryA(".."));

    EXPECT_EQ(_wmkdir(u"made\\"), 0);
    EXPECT_EQ(_wmkdir(u"MADE"), -1);  // found without regard to case: it exists
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(CreateDirectoryW(u"made", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
}

TEST(Folders, MoveDeleteAndModulePath)
{
    TempDir dir;
    dir.Write("old.xml", "old");
    dir.Write("new.tmp", "new");
    InFolder in(dir.path());
    // The target exists as "old.xml". Without the replace flag the move is refused although the
    // case differs.
    EXPECT_FALSE(MoveFileExW(u"new.tmp", u"OLD.xml", 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExW(u"new.tmp", u"OLD.xml", MOVEFILE_REPLACE_EXISTING));
    // The replaced file keeps its spelling on disk, and no second file "OLD.xml" appears beside
    // it.
    EXPECT_EQ(zn::test::ReadFile(dir / "old.xml"), "new");
    EXPECT_FALSE(fs::exists(dir / "new.tmp"));
    EXPECT_TRUE(DeleteFileW(u"Old.Xml"));
    EXPECT_FALSE(DeleteFileA("old.xml"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::u16string(path, n), W(fs::read_symlink("/proc/self/exe").string()));
    WCHAR tiny[4];
    // The result equals the buffer size when the path is cut, whereas a path that fits gives its
    // length without the terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, tiny, 4), 4u);  // cut and terminated, as Windows does
    EXPECT_EQ(tiny[3], 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

TEST(Folders, AppDataIsTheXdgDataFolderMadeOnRequest)
{
    TempDir dir;
    std::string data = (dir / "share").string();
    const char* old = getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards old only tells
    // whether the variable was set.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    WCHAR path[MAX_PATH];
    // Without the create flag a missing folder gives S_FALSE and is not made.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_FALSE);
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
    EXPECT_EQ(std::u16string(path), W(data));
    EXPECT_TRUE(fs::is_directory(data));
    char narrow[MAX_PATH];
    // The folder exists by now, so the same request without the create flag gives S_OK.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, narrow), S_OK);
    EXPECT_EQ(std::string(narrow), data);
    // A folder that cannot be made is a failure.
    dir.Write("file", "x");
    // "file" is a regular file, so no folder can be made below it, whatever the user's rights.
    setenv("XDG_DATA_HOME", (dir / "file" / "below").c_str(), 1);
    EXPECT_TRUE(
        FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path)));
    // A variable that was not set is removed again, since an empty one is not the same as none.
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(Folders, TheWindowsFontsFolderListsTheSystemFonts)
{
    if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        GTEST_SKIP() << "no DejaVu fonts on this machine";
    TempDir runtime;
    // The XDG rules require that only the owner can access the runtime folder.
    fs::permissions(runtime.path(), fs::perms::owner_all);
    const char* old = getenv("XDG_RUNTIME_DIR");
    std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // With no buffer the call returns the size needed, terminator included, hence n - 1 on the
    // second call.
    UINT n = GetWindowsDirectoryW(nullptr, 0);
    ASSERT_GT(n, 1u);
    std::vector<WCHAR> windows(n);
    EXPECT_EQ(GetWindowsDirectoryW(windows.data(), n), n - 1);
    // The pattern differs in case from the file names on disk, so this also covers matching
    // without regard to case in the fonts folder.
    std::u16string pattern = std::u16string(windows.data()) + u"\\Fonts\\dejavu*.TTF";
    EXPECT_TRUE(FindAll(pattern).count(u"DejaVuSans.ttf"));
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST(Folders, VolumeSerialIsStableAndLabelFits)
{
    char label[32];
    DWORD serial1 = 0, serial2 = 0;
    ASSERT_TRUE(
        GetVolumeInformationA("C:\\", label, sizeof label, &serial1, nullptr, nullptr, nullptr, 0));
    // The label is optional: a null buffer of size 0 still gives the serial.
    ASSERT_TRUE(GetVolumeInformationA("C:\\", nullptr, 0, &serial2, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(serial1, serial2);
    EXPECT_GT(strlen(label), 0u);
    char tiny[2];
    // Two characters leave room for one letter and the terminator, so the label does not fit and
    // the call fails instead of cutting it.
    EXPECT_FALSE(
        GetVolumeInformationA("C:\\", tiny, sizeof tiny, &serial1, nullptr, nullptr, nullptr, 0));
    // An ordinary folder is not the root of a volume, so the call is refused.
    EXPECT_FALSE(GetVolumeInformationA("Data\\", label, sizeof label, &serial1, nullptr, nullptr,
                                       nullptr, 0));
}

}  // namespace
