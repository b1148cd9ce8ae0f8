#include "game/world/command_queue.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/testing.h"

namespace {

// Stand-in actors: addresses that the queue only compares, with a game-object word each.
std::map<const NxActor*, void*> g_userData;
void* FakeUserData(const NxActor* actor)
{
    auto it = g_userData.find(actor);
    return it == g_userData.end() ? nullptr : it->second;
}

class CommandQueueTest : public testing::Test {
protected:
    CommandQueueTest()
    {
        SetActorUserDataReader(FakeUserData);
        g_userData.clear();
        for (int i = 0; i < 4; ++i) {
            actors[i] = reinterpret_cast<NxActor*>(&storage[i * 16]);
            g_userData[actors[i]] = &objects[i];
        }
        // Every kind records that it ran; a handler of its own may be set over it.
        for (int kind = 1; kind < CK_KIND_LIMIT; ++kind)
            queue.SetHandler(kind, [this](CCommand& c) {
                ran.push_back(Describe(c));
                return true;
            });
    }
    ~CommandQueueTest() override { SetActorUserDataReader(nullptr); }

    std::string Describe(const CCommand& c)
    {
        std::string target = "none";
        for (int i = 0; i < 4; ++i)
            if (c.target == actors[i]) target = "A" + std::to_string(i);
        return std::to_string(c.kind) + ":" + target;
    }

    alignas(16) char storage[64] = {};
    int objects[4] = {};
    NxActor* actors[4];
    CCommandQueue queue;
    std::vector<std::string> ran;
};

const NxVec3 kUp(0, 1, 0);

TEST_F(CommandQueueTest, ExclusiveRemovalCancelsTheTargetsOtherCommands)
{
    queue.PostKind1(actors[0], kUp, 0, CF_NONE);
    queue.PostKind5(actors[1], kUp, CF_NONE);
    ASSERT_NE(queue.PostKind4(actors[0], CF_EXCLUSIVE), nullptr);
    EXPECT_TRUE(queue.IsLocked(actors[0]));
    EXPECT_EQ(queue.PostKind4(actors[0], CF_EXCLUSIVE), nullptr);  // the first removal wins
    EXPECT_EQ(queue.PostKind5(actors[0], kUp, CF_NONE), nullptr);  // locked: nothing more
    queue.Process();
    EXPECT_EQ(ran, (std::vector<std::string>{"4:A0", "5:A1"}));  // the force never runs
    EXPECT_FALSE(queue.HasLocks());
    EXPECT_EQ(queue.PendingCount(), 0);
    // A new actor at the released address takes commands again.
    EXPECT_NE(queue.PostKind4(actors[0], CF_EXCLUSIVE), nullptr);
}

TEST_F(CommandQueueTest, AnExclusivePostOfAPendingKindIsDropped)
{
    queue.PostKind5(actors[2], kUp, CF_NONE);
    EXPECT_EQ(queue.PostKind5(actors[2], kUp, CF_EXCLUSIVE), nullptr);
    EXPECT_FALSE(queue.IsLocked(actors[2]));
    // Without a target, an exclusive command locks nothing.
    EXPECT_NE(queue.PostKind28(CF_EXCLUSIVE), nullptr);
    EXPECT_FALSE(queue.HasLocks());
    queue.Process();
    EXPECT_EQ(ran, (std::vector<std::string>{"28:none", "5:A2"}));
}

TEST_F(CommandQueueTest, OnlyTheLockingCommandLiftsTheLock)
{
    // A shatter removes its own object while it runs: the removal locks the actor, and the
    // finishing shatter must not unlock it.
    queue.SetHandler(CK_SHATTER, [this](CCommand& c) {
        ran.push_back(Describe(c));
        queue.PostKind4(c.target, CF_EXCLUSIVE);
        return true;
    });
    queue.PostKind18(actors[1], 1500, CF_NONE);
    queue.Process();
    EXPECT_TRUE(queue.IsLocked(actors[1]));
    EXPECT_EQ(queue.PostKind5(actors[1], kUp, CF_NONE), nullptr);
    queue.Process();
    EXPECT_EQ(ran, (std::vector<std::string>{"18:A1", "4:A1"}));
    EXPECT_FALSE(queue.IsLocked(actors[1]));
}

TEST_F(CommandQueueTest, ClearAllAndRemoveCommandsForEmptyTheQueueAndLocks)
{
    queue.PostKind4(actors[0], CF_EXCLUSIVE);
    queue.PostKind20(NxVec3(0, 0, 0), "Data/Objects/prize.xml", 500, CF_NONE);
    queue.ClearAll();
    EXPECT_FALSE(queue.HasLocks());
    EXPECT_EQ(queue.PendingCount(), 0);
    queue.Process();
    EXPECT_TRUE(ran.empty());

    // Releasing one actor: its commands in either row go, the rest stay.
    queue.PostKind13(actors[2], 500, CF_NONE);
    queue.PostKind4(actors[2], CF_EXCLUSIVE);  // cancels the jitter, locks
    queue.PostKind5(actors[3], kUp, CF_NONE);
    queue.PostKind15(actors[2], NxMat34(), CF_NONE);  // dropped: locked
    queue.RemoveCommandsFor(actors[2]);
    EXPECT_FALSE(queue.IsLocked(actors[2]));
    queue.Process();
    EXPECT_EQ(ran, (std::vector<std::string>{"5:A3"}));
}

TEST_F(CommandQueueTest, ReleaseFromInsideTheRunningRemoval)
{
    // The physics world drops an actor's commands as it releases it, from the removal itself.
    queue.SetHandler(CK_RELEASE_ACTOR, [this](CCommand& c) {
        ran.push_back(Describe(c));
        queue.RemoveCommandsFor(c.target);
        queue.PostKind4(actors[3], CF_EXCLUSIVE);  // another actor, locked while this one runs
        return true;
    });
    queue.PostKind4(actors[0], CF_EXCLUSIVE);
    queue.Process();
    EXPECT_FALSE(queue.IsLocked(actors[0]));
    EXPECT_TRUE(queue.IsLocked(actors[3]));
}

TEST_F(CommandQueueTest, UniqueAndReplace)
{
    queue.PostKind5(actors[0], NxVec3(1, 0, 0), CF_NONE);
    // Another kind on the same actor counts as equal: kinds are not compared.
    EXPECT_EQ(queue.PostKind6(actors[0], kUp, CF_UNIQUE), nullptr);
    CCommand* replaced = queue.PostKind6(actors[0], NxVec3(0, 0, 7), CF_UNIQUE | CF_REPLACE);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(queue.Slot(0, 0), replaced);  // it took the pending one's slot
    EXPECT_EQ(queue.Count(0), 1);
    EXPECT_EQ(queue.Slot(0, 1)->kind, CK_FREE);
    // Two actors of one object are the same target.
    g_userData[actors[1]] = g_userData[actors[0]];
    EXPECT_EQ(queue.PostKind5(actors[1], kUp, CF_UNIQUE), nullptr);
    EXPECT_NE(queue.PostKind5(actors[2], kUp, CF_UNIQUE), nullptr);
    queue.Process();
    EXPECT_EQ(ran, (std::vector<std::string>{"5:A2", "6:A0"}));
}

TEST(CommandSameness, Rules)
{
    SetActorUserDataReader(FakeUserData);
    alignas(16) char storage[48] = {};
    NxActor* a = reinterpret_cast<NxActor*>(&storage[0]);
    NxActor* b = reinterpret_cast<NxActor*>(&storage[16]);
    NxActor* c = reinterpret_cast<NxActor*>(&storage[32]);
    int object = 0;
    g_userData = {{a, &object}, {b, &object}};  // c carries no object
    struct Case {
        int kind1;
        NxActor* target1;
        int kind2;
        NxActor* target2;
        bool same;
    } cases[] = {
        {7, a, 7, c, true},        {0, a, 0, c, true},
        {0, a, 5, a, false},       {5, a, 0, a, false},
        {5, a, 6, b, true},        {5, a, 6, a, true},
        {5, a, 5, c, false},       {5, nullptr, 6, nullptr, true},
        {5, c, 5, nullptr, false},
    };
    for (const Case& k : cases) {
        CCommand x, y;
        x.kind = k.kind1;
        x.target = k.target1;
        y.kind = k.kind2;
        y.target = k.target2;
        EXPECT_EQ(x.IsSameAs(y), k.same) << k.kind1 << " " << k.kind2;
    }
    // Two actors without an object are told apart.
    NxActor* d = reinterpret_cast<NxActor*>(&storage[8]);
    CCommand x, y;
    x.kind = y.kind = 5;
    x.target = c;
    y.target = d;
    EXPECT_FALSE(x.IsSameAs(y));
    CCommand joint;
    joint.kind = CK_RELEASE_JOINT;
    EXPECT_FALSE(joint.IsValid());
    joint.joint = reinterpret_cast<NxJoint*>(&storage[0]);
    EXPECT_TRUE(joint.IsValid());
    g_userData.clear();
    SetActorUserDataReader(nullptr);
}

TEST_F(CommandQueueTest, OrderAndPostsFromRunningCommands)
{
    queue.SetHandler(CK_THUNDERBOLT, [this](CCommand& c) {
        ran.push_back(Describe(c));
        queue.PostKind28(CF_NONE);  // runs on the next pass only
        return true;
    });
    queue.PostKind5(actors[0], kUp, CF_NONE);
    queue.PostKind29(CF_NONE);
    queue.PostKind6(actors[1], kUp, CF_NONE);
    queue.Process();
    EXPECT_EQ(ran, (std::vector<std::string>{"6:A1", "29:none", "5:A0"}));  // last posted first
    ran.clear();
    queue.Process();
    EXPECT_EQ(ran, (std::vector<std::string>{"28:none"}));
}

TEST_F(CommandQueueTest, DelayedCommandsStayUntilDue)
{
    zn::win32::VirtualClock clock(1000);
    int passes = 0;
    queue.SetHandler(CK_JITTER, [&](CCommand& c) {
        ++passes;
        return c.IsDelayDue();
    });
    queue.PostKind13(actors[0], 500, CF_NONE);
    for (int pass = 0; pass < 5; ++pass) {
        queue.Process();
        clock.Advance(200);
    }
    EXPECT_EQ(passes, 4);  // stays at 0, 200 and 400 ms; done at 600
    EXPECT_EQ(queue.PendingCount(), 0);
    // A kept command is moved whole into the row that receives posts.
    queue.SetHandler(CK_WIND, [](CCommand& c) {
        c.valueA += 1.0f;
        return c.valueA >= 3.0f;
    });
    CCommand* wind = queue.PostKind27(CF_NONE);
    EXPECT_EQ(wind->numberA, 1);
    queue.Process();
    EXPECT_EQ(queue.Count(queue.CurrentRow()), 1);
    EXPECT_EQ(queue.Slot(queue.CurrentRow(), 0), wind);
    queue.Process();
    queue.Process();
    EXPECT_EQ(queue.PendingCount(), 0);
    EXPECT_EQ(queue.PostKind27(CF_NONE)->numberA, 0);  // the next wind blows the other way
}

TEST_F(CommandQueueTest, RecordsAreResetAndThePoolGrowsBy200)
{
    queue.PostKind1Ex(actors[0], kUp, NxVec3(1, 2, 3), 3, CF_NONE);
    EXPECT_TRUE(queue.Slot(queue.CurrentRow(), 0)->flags.Test(CCommand::kFlagAtPoint));
    queue.Process();
    // The same record, reused for a plain force, acts at the centre of mass.
    queue.Process();
    CCommand* plain = queue.PostKind1(actors[0], kUp, 0, CF_NONE);
    EXPECT_FALSE(plain->flags.Test(CCommand::kFlagAtPoint));
    EXPECT_EQ(plain->point.x, 0);
    EXPECT_FALSE(plain->delay.IsCountingDown());
    EXPECT_EQ(queue.Length(), 200);
    for (int i = 1; i < 199; ++i) queue.PostKind29(CF_NONE);
    EXPECT_EQ(queue.Count(queue.CurrentRow()), 199);
    EXPECT_EQ(queue.Length(), 200);
    queue.PostKind29(CF_NONE);
    EXPECT_EQ(queue.Length(), 400);
    queue.Grow(300);  // never shrinks
    EXPECT_EQ(queue.Length(), 400);
}

}  // namespace
