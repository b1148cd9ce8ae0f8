#include "scores/score_table.h"

#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/testing.h"

#include "tests/scores/des_reference.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each fsync of this test program: the file it was for, and whether the table it is written for
// was already in place.
struct Synced {
    std::string path;
    bool targetExisted;
};
std::vector<Synced> g_synced;

}  // namespace

extern "C" int fsync(int fd)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) {
        std::string path(target, size_t(n));
        std::string final = path.size() > 4 ? path.substr(0, path.size() - 4) : path;
        g_synced.push_back({path, std::filesystem::exists(final)});
    }
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return real ? real(fd) : 0;
}

namespace {

using Rows = std::vector<std::pair<int, std::string>>;  // score, name

// Every entry with its "name", walked the way the score screen walks the table.
Rows Walk(CScoreTable& t)
{
    Rows rows;
    for (int i = 0, s = t.First(); i < t.Count(); ++i, s = t.Next()) {
        const char* name = t.GetValue("name");
        rows.emplace_back(s, name != nullptr ? name : "-");
    }
    return rows;
}

void Fill(CScoreTable& t, const Rows& rows)
{
    for (const auto& [score, name] : rows) {
        t.Add(score);
        t.SetValue("name", name.c_str());
    }
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ScoreTableTest : public ::testing::Test {
protected:
    void SetUp() override { zn::scores::testing::ResetSettings(); }
    zn::test::TempDir dir;
};

TEST_F(ScoreTableTest, HighestFirstOneEntryPerScore)
{
    CScoreTable t;
    EXPECT_EQ(t.Add(300), 0);
    EXPECT_EQ(t.Add(100), 1);
    EXPECT_EQ(t.Add(200), 1);
    EXPECT_EQ(t.Add(250), 1);
    EXPECT_EQ(t.Add(-5), 4);
    EXPECT_EQ(t.Add(300), 0);  // the same score is the same entry
    EXPECT_EQ(t.Count(), 5);
    EXPECT_EQ(t.LowestScore(), -5);

    CScoreTable ties;
    EXPECT_EQ(ties.Add(5000), 0);
    EXPECT_EQ(ties.SetValue("name", "first"), 5000);
    EXPECT_EQ(ties.Add(5000), 0);
    EXPECT_EQ(ties.SetValue("name", "second"), 5000);  // the first name stays
    EXPECT_EQ(Walk(ties), (Rows{{5000, "first"}}));

    CScoreTable empty;
    EXPECT_EQ(empty.First(), 0);
    EXPECT_EQ(empty.LowestScore(), 0);
    EXPECT_EQ(empty.GetValue("name"), nullptr);
    EXPECT_EQ(empty.SetValue("name", "nobody"), 0);  // no current entry yet
}

TEST_F(ScoreTableTest, TruncateKeepsTheHighest)
{
    struct Case {
        int count;
        Rows left;
        const char* cursorName;  // what the enumeration shows next
        int currentScore;  // what SetValue reports
    };
    const Case cases[] = {
        {2, {{300, "a"}, {250, "n"}}, "a", 250},  // both positions fell off: the cursor restarts
        {4, {{300, "a"}, {250, "n"}, {200, "b"}, {100, "c"}}, "c", 250},
        {9, {{300, "a"}, {250, "n"}, {200, "b"}, {100, "c"}}, "c", 250},
        {1, {{300, "a"}}, "a", 0},
        {0, {}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        CScoreTable t;
        Fill(t, {{300, "a"}, {200, "b"}, {100, "c"}});
        t.Add(250);
        t.SetValue("name", "n");
        t.First();
        t.Next();
        t.Next();
        t.Next();  // the cursor on 100, the current entry on 250
        t.Truncate(c.count);
        if (c.cursorName != nullptr)
            EXPECT_STREQ(t.GetValue("name"), c.cursorName);
        else
            EXPECT_EQ(t.GetValue("name"), nullptr);
        EXPECT_EQ(t.SetValue("extra", "x"), c.currentScore);
        EXPECT_EQ(Walk(t), c.left);
    }
}

TEST_F(ScoreTableTest, EnumerationRestartsAfterTheEnd)
{
    CScoreTable t;
    Fill(t, {{300, "a"}, {200, "b"}, {100, "c"}});
    EXPECT_STREQ(t.GetValue("name"), "a");  // a cursor at the end starts at the top
    EXPECT_EQ(t.First(), 300);
    EXPECT_EQ(t.Next(), 200);
    EXPECT_EQ(t.Next(), 100);
    EXPECT_STREQ(t.GetValue("name"), "c");
    EXPECT_EQ(t.GetValue("other"), nullptr);
    EXPECT_EQ(t.Next(), 0);
    EXPECT_EQ(t.Next(), 300);

    t.Add(100);
    t.SetValue("long", std::string(600, 'L').c_str());
    t.First();
    t.Next();
    t.Next();
    EXPECT_EQ(std::string(t.GetValue("long")), std::string(511, 'L'));
}

TEST_F(ScoreTableTest, TextForm)
{
    CScoreTable t;
    t.Add(100);
    t.SetValue("name", "Bob");
    t.Add(5000);
    t.SetValue("name", "Ann & <Co>");
    t.SetValue("level", "3");
    EXPECT_EQ(t.ToText(),
              "<ScoreTable><Rec score=\"5000\" level=\"3\" name=\"Ann &amp; &lt;Co&gt;\" />"
              "<Rec score=\"100\" name=\"Bob\" /></ScoreTable>");

    CScoreTable back;
    ASSERT_EQ(back.LoadFromText(t.ToText().c_str()), S_OK);
    EXPECT_EQ(Walk(back), (Rows{{5000, "Ann & <Co>"}, {100, "Bob"}}));
}

TEST_F(ScoreTableTest, ReadingRecords)
{
    struct Case {
        const char* text;
        HRESULT result;
        Rows rows;
    };
    const Case cases[] = {
        {"<ScoreTable><Rec score=\"7\" name=\"a\"/><Rec name=\"nos\"/></ScoreTable>",
         S_OK,
         {{7, "a"}, {0, "nos"}}},
        // The score is read with its exact name; the filter on properties ignores case.
        {"<ScoreTable><Rec SCORE=\"9\" name=\"caps\"/></ScoreTable>", S_OK, {{0, "caps"}}},
        {"<ScoreTable><Rec score=\"x\" name=\"bad\"/></ScoreTable>", S_OK, {{0, "bad"}}},
        // Reading starts at the first "Rec" and takes every sibling after it.
        {"<ScoreTable><Top score=\"1\"/><Rec score=\"2\"/><Any score=\"3\" "
         "name=\"z\"/></ScoreTable>",
         S_OK,
         {{3, "z"}, {2, "-"}}},
        {"<?xml version=\"1.0\"?><ScoreTable/>", S_OK, {}},
        {"<html><body>error</body></html>", E_FAIL, {}},  // XML without a table empties it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CScoreTable t;
        Fill(t, {{1, "old"}});
        EXPECT_EQ(t.LoadFromText(c.text), c.result);
        EXPECT_EQ(Walk(t), c.rows);
    }

    CScoreTable caps;
    caps.LoadFromText("<ScoreTable><Rec SCORE=\"9\" Score=\"8\" name=\"n\"/></ScoreTable>");
    caps.First();
    EXPECT_EQ(caps.GetValue("SCORE"), nullptr);
    EXPECT_EQ(caps.GetValue("Score"), nullptr);
}

TEST_F(ScoreTableTest, TextThatIsNotXmlKeepsTheTable)
{
    for (const char* text :
         {"", "garbage", "<ScoreTable><Rec score=\"1\">", "<a></b>", "\x01\x02<"}) {
        SCOPED_TRACE(text);
        CScoreTable t;
        Fill(t, {{42, "kept"}});
        EXPECT_EQ(t.LoadFromText(text), E_FAIL);
        EXPECT_EQ(Walk(t), (Rows{{42, "kept"}}));
    }
}

// A reply or a damaged file nested past any sense ran TinyXML's recursion off the stack.
TEST_F(ScoreTableTest, DeeplyNestedTextIsRefused)
{
    std::string deep = "<ScoreTable><Rec score=\"1\" name=\"x\">";
    for (int i = 0; i < 40000; ++i) deep += "<a>";
    CScoreTable t;
    Fill(t, {{42, "kept"}});
    EXPECT_EQ(t.LoadFromText(deep.c_str()), E_FAIL);
    const auto path = dir / "deep.hst";
    WriteBytes(path, zn::test::EncipherScoreText(kScoreDefaultKey, deep));
    EXPECT_EQ(t.Load(path.c_str()), E_FAIL);
    EXPECT_EQ(Walk(t), (Rows{{42, "kept"}}));
}

// The score file is not ours to block on: a named pipe in its place fails at once.
TEST_F(ScoreTableTest, ANamedPipeInTheFilesPlaceFails)
{
    const auto path = dir / "pipe.hst";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    CScoreTable t;
    EXPECT_EQ(t.Load(path.c_str()), E_FAIL);
}

// The bytes reach the disk before the rename, so a power loss cannot leave an empty table; the
// temporary file of a save that was killed is removed when the table is next read.
TEST_F(ScoreTableTest, SaveSyncsBeforeTheRenameAndLoadRemovesALeftover)
{
    const auto path = dir / "qrnscores.hst";
    CScoreTable t;
    Fill(t, {{10, "a"}});
    g_synced.clear();
    ASSERT_EQ(t.Save(path.c_str()), S_OK);
    ASSERT_EQ(g_synced.size(), 1u);
    EXPECT_EQ(g_synced[0].path, path.string() + ".tmp");
    EXPECT_FALSE(g_synced[0].targetExisted);

    WriteBytes(path.string() + ".tmp", "half a save");
    CScoreTable back;
    ASSERT_EQ(back.Load(path.c_str()), S_OK);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    WriteBytes(dir / "none.hst.tmp", "half a save");
    EXPECT_EQ(back.Load((dir / "none.hst").c_str()), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.hst.tmp"));
}

TEST_F(ScoreTableTest, SavedFileIsTheEncipheredTextAndLoadsBack)
{
    const auto path = dir / "qrnscores.hst";
    CScoreTable t;
    Fill(t, {{5000, "Ann"}, {100, "Bob"}, {-3, "Neg"}});
    ASSERT_EQ(t.Save(path.c_str()), S_OK);
    const std::string file = zn::test::ReadFile(path);
    EXPECT_EQ(file, zn::test::EncipherScoreText(kScoreDefaultKey, t.ToText()));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));

    CScoreTable back;
    Fill(back, {{1, "replaced"}});
    ASSERT_EQ(back.Load(path.c_str()), S_OK);
    EXPECT_EQ(Walk(back), (Rows{{5000, "Ann"}, {100, "Bob"}, {-3, "Neg"}}));
}

TEST_F(ScoreTableTest, FileWrittenElsewhereLoads)
{
    // Authored the way a tool would: plain text, zero padding, triple DES.
    const auto path = dir / "qrnscores.hst";
    WriteBytes(path, zn::test::EncipherScoreText(
                         kScoreDefaultKey, "<ScoreTable><Rec score=\"5000\" name=\"Ann\"/><Rec "
                                           "score=\"100\" name=\"Bob\"/></ScoreTable>"));
    CScoreTable t;
    ASSERT_EQ(t.Load(path.c_str()), S_OK);
    EXPECT_EQ(Walk(t), (Rows{{5000, "Ann"}, {100, "Bob"}}));
}

TEST_F(ScoreTableTest, TextOfExactly128BytesIsStoredIn256)
{
    CScoreTable t;
    t.Add(1);
    const size_t base = t.ToText().size();
    t.SetValue("n", std::string(128 - base - std::string(" n=\"\"").size(), 'w').c_str());
    ASSERT_EQ(t.ToText().size(), 128u);
    const auto path = dir / "s.hst";
    ASSERT_EQ(t.Save(path.c_str()), S_OK);
    EXPECT_EQ(std::filesystem::file_size(path), 256u);
}

TEST_F(ScoreTableTest, DamagedFilesLeaveTheTableAsItWas)
{
    CScoreTable source;
    Fill(source, {{900, std::string(200, 'p')}, {800, "q"}});
    const auto good = dir / "good.hst";
    ASSERT_EQ(source.Save(good.c_str()), S_OK);
    const std::string bytes = zn::test::ReadFile(good);
    ASSERT_EQ(bytes.size(), 384u);

    std::string flipped = bytes;
    flipped[3] = char(flipped[3] ^ 0x40);
    const std::pair<const char*, std::string> cases[] = {
        {"cut to a block", bytes.substr(0, 128)},
        {"cut mid-block", bytes.substr(0, 13)},
        {"first block damaged", flipped},
        {"plain text", "<ScoreTable><Rec score=\"1\"/></ScoreTable>"},
        {"empty", ""},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        const auto path = dir / "bad.hst";
        WriteBytes(path, content);
        CScoreTable t;
        Fill(t, {{42, "kept"}});
        EXPECT_EQ(t.Load(path.c_str()), E_FAIL);
        EXPECT_EQ(Walk(t), (Rows{{42, "kept"}}));
    }
    CScoreTable t;
    Fill(t, {{42, "kept"}});
    EXPECT_EQ(t.Load((dir / "missing.hst").c_str()), E_FAIL);
    EXPECT_EQ(t.Count(), 1);
}

TEST_F(ScoreTableTest, FailedSaveKeepsTheOldFile)
{
    const auto path = dir / "qrnscores.hst";
    CScoreTable t;
    Fill(t, {{10, "old"}});
    ASSERT_EQ(t.Save(path.c_str()), S_OK);
    const std::string before = zn::test::ReadFile(path);

    // Too large for the file size that loading reads: refused before anything is written.
    CScoreTable huge;
    for (int i = 0; i < 300; ++i) {
        huge.Add(i);
        huge.SetValue("name", std::string(500, char('a' + i % 26)).c_str());
    }
    EXPECT_EQ(huge.Save(path.c_str()), E_FAIL);
    EXPECT_EQ(zn::test::ReadFile(path), before);

    // The target cannot be replaced (a folder stands there): E_FAIL, and no temporary file left.
    const auto folder = dir / "taken";
    std::filesystem::create_directory(folder);
    EXPECT_EQ(t.Save(folder.c_str()), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(folder.string() + ".tmp"));
    EXPECT_EQ(t.Save((dir / "no" / "such" / "folder.hst").c_str()), E_FAIL);
}

TEST_F(ScoreTableTest, FileFollowsTheCurrentKey)
{
    const char* key = "K3yForThisGame00";
    ASSERT_EQ(ScoreSetKey(key), S_OK);
    const auto path = dir / "k.hst";
    CScoreTable t;
    Fill(t, {{1, "a"}});
    ASSERT_EQ(t.Save(path.c_str()), S_OK);
    EXPECT_EQ(zn::test::ReadFile(path), zn::test::EncipherScoreText(key, t.ToText()));
    ASSERT_EQ(ScoreSetKey(kScoreDefaultKey), S_OK);
    CScoreTable other;
    EXPECT_EQ(other.Load(path.c_str()), E_FAIL);  // another key deciphers to noise
}

}  // namespace
