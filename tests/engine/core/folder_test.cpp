/*
 * Moves one znFolder around by relative, rooted and absolute paths, then searches real files in a
 * temporary directory by mask. The folder holds a root and a current path, both ending in a
 * separator, and ChangeDir works from whichever of the two the given text calls for. A find call
 * starts a search and hands a name back through a pointer, and FindNext carries on with it until
 * it returns false. The last test checks a free function that allocates its result.
 */
#include "engine/core/folder.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/paths.h"
#include "tests/support/test_support.h"

namespace {

std::u16string W(const std::string& s) { return zn::win32::Utf8ToUtf16(s); }

TEST(Folder, ChangeDirBuildsThePathCharacterByCharacter)
{
    znFolder folder(u"C:\\Game\\");
    struct Step {
        const char16_t* path;
        bool result;
        const char16_t* current;
    } steps[] = {
        {u"Data/Textures", true, u"C:\\Game\\Data\\Textures\\"},
        {u"..", true, u"C:\\Game\\Data\\"},
        {u"/Data/Menu", true, u"C:\\Game\\Data\\Menu\\"},
        {u"../../x", true, u"C:\\Game\\x\\"},
        {u"/", true, u"C:\\Game\\"},
        {u"a//b", true, u"C:\\Game\\a\\"},  // the rest after a doubled separator is ignored
        {u"", false, u"C:\\Game\\a\\"},
        {u"D:/Games//Other", true, u"D:\\Games\\Other\\"},  // absolute: doubled one dropped
        {u"C:\\", true, u"C:\\"},
        {u"..", true, u"C:\\..\\"},  // nothing left to remove
        {u"\\\\server\\share", true, u"\\server\\share\\"},
        {u"/Data/./x/../y", true, u"C:\\Game\\Data\\.\\y\\"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(folder.ChangeDir(s.path), s.result) << zn::win32::Utf16ToUtf8(s.path);
        EXPECT_EQ(std::u16string(folder.GetCurrentPath()), s.current)
            << zn::win32::Utf16ToUtf8(s.path);
    }
    EXPECT_EQ(std::u16string(folder.GetRootPath()), u"C:\\Game\\");  // never changed by ChangeDir
    EXPECT_FALSE(folder.ChangeDir(static_cast<const WCHAR*>(nullptr)));
    EXPECT_TRUE(folder.ChangeDirA("Data"));
    EXPECT_FALSE(folder.ChangeDirA(nullptr));
}

TEST(Folder, RootRules)
{
    // Without a root there is nothing to resolve against, so even a plain name is refused until
    // SetRoot succeeds.
    znFolder folder(nullptr);
    EXPECT_FALSE(folder.ChangeDir(u"x"));
    EXPECT_FALSE(folder.SetRoot(u""));
    EXPECT_TRUE(folder.SetRoot(u"C:\\Game"));
    EXPECT_EQ(std::u16string(folder.GetRootPath()), u"C:\\Game\\");
    EXPECT_EQ(std::u16string(folder.GetCurrentPath()), u"C:\\Game\\");
    // SetRoot keeps the separators it is given and adds a backslash only if none ends the text.
    // ChangeDir joins with backslashes, which is why the path further down mixes both kinds.
    EXPECT_TRUE(folder.SetRoot(u"C:/Game/"));
    EXPECT_EQ(std::u16string(folder.GetRootPath()), u"C:/Game/");
    folder.ChangeDir(u"Data/Textures");
    folder.SetRootToCurrent();
    EXPECT_EQ(std::u16string(folder.GetRootPath()), u"C:/Game/Data\\Textures\\");
    folder.ChangeDir(u"Menu");
    folder.GoToRoot();
    EXPECT_EQ(std::u16string(folder.GetCurrentPath()), folder.GetRootPath());
}

TEST(Folder, EnumeratesByMaskAndKeepsItsFolder)
{
    zn::test::TempDir dir;
    dir.Write("Fonts/a.ttf", "x");
    dir.Write("Fonts/b.TTF", "x");
    dir.Write("Fonts/c.txt", "x");
    dir.Write("Other/d.ttf", "x");
    znFolder folder(W(dir.path().string()).c_str());
    const std::u16string fonts = std::u16string(folder.GetCurrentPath()) + u"Fonts\\";

    const WCHAR* found = nullptr;
    std::set<std::u16string> names;
    // With true the result carries its folder, so the prefix is cut off before the name is stored.
    // The FindNext calls pass false and get bare names, which lets both kinds meet in one set.
    ASSERT_TRUE(folder.FindFirst(&found, u"Fonts\\*.ttf", true));
    EXPECT_EQ(std::u16string(found).substr(0, fonts.size()), fonts);
    names.insert(std::u16string(found).substr(fonts.size()));
    folder.ChangeDir(u"Other");  // the running enumeration stays in Fonts
    while (folder.FindNext(&found, false)) names.insert(found);
    // A set makes the check independent of the order in which the directory lists its files. The
    // mask *.ttf also finds b.TTF, since matching ignores case.
    EXPECT_EQ(names, (std::set<std::u16string>{u"a.ttf", u"b.TTF"}));
    EXPECT_FALSE(folder.FindNext(&found, false));  // ended

    EXPECT_FALSE(folder.FindFirst(&found, u"*.png", false));
    EXPECT_FALSE(folder.FindNext(&found, false));
    EXPECT_FALSE(folder.FindFirst(&found, nullptr, false));

    folder.GoToRoot();
    // The name comes back in the case stored on disk, not in the case asked for.
    ASSERT_TRUE(folder.FindFile(&found, u"Other\\D.TTF", false));
    EXPECT_EQ(std::u16string(found), u"d.ttf");
    EXPECT_FALSE(folder.FindNext(&found, false));  // FindFile leaves nothing running
    const char* narrow = nullptr;
    ASSERT_TRUE(folder.FindFileA(&narrow, "Fonts/c.*", true));
    EXPECT_NE(std::string(narrow).find("Fonts\\c.txt"), std::string::npos);
    EXPECT_FALSE(folder.FindFileA(&narrow, nullptr, true));
}

TEST(Folder, WindowsSubfolder)
{
    // A non-null start value shows that the failing call itself writes null.
    WCHAR* path = reinterpret_cast<WCHAR*>(1);
    EXPECT_FALSE(GetWindowsSubfolder(&path, u""));
    EXPECT_EQ(path, nullptr);
    ASSERT_TRUE(GetWindowsSubfolder(&path, u"Fonts"));
    std::u16string text(path);
    // The caller owns the array and frees it with delete[], so the text is copied out first.
    delete[] path;
    EXPECT_EQ(text.substr(text.size() - 6), u"\\Fonts");
}

}  // namespace
