// The ball on a real scene: its speed bounds, the modes on its double-speed clock, the loss
// below the board, the bounce off the bat and the magnet.
#include "tests/game/objects/play_fixture.h"

#include <cmath>

#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/brick.h"

namespace {

class BallTest : public PlayTest {
protected:
    CBall* NewBall(const NxVec3& at = NxVec3(0, 0.65f, 0))
    {
        return BallOf(Spawn("Data/Objects/Balls/ball.xml", at));
    }
    CBat* NewBat(const NxVec3& at = NxVec3(0, 0, -20))
    {
        NxActor* actor = Spawn("Data/Objects/Bats/bat.xml", at);
        CBat* bat = CurrentBat();
        if (!bat || bat->m_Actor != actor) return nullptr;
        bat->m_State = BS_PLAYING;
        return bat;
    }
    // The velocity of the latest queued set-velocity command for the actor.
    static bool QueuedVelocity(NxActor* actor, NxVec3& v)
    {
        for (int r = 0; r < 2; ++r)
            for (int i = g_CommandQueue.Count(r); i-- > 0;) {
                CCommand* c = g_CommandQueue.Slot(r, i);
                if (c->kind == CK_LINEAR_VELOCITY && c->target == actor) {
                    v = c->vector;
                    return true;
                }
            }
        return false;
    }
};

}  // namespace

TEST_F(BallTest, SpeedStaysWithin15And30AndTheBallRunsAtIt)
{
    CBall* ball = NewBall();
    NewBat();
    ASSERT_TRUE(ball);
    EXPECT_EQ(ball->m_Speed, 15.0f);
    ball->AddSpeed(-100);
    EXPECT_EQ(ball->m_Speed, 15.0f);
    ball->AddSpeed(1.75f);
    EXPECT_EQ(ball->m_Speed, 16.75f);
    ball->AddSpeed(100);
    EXPECT_EQ(ball->m_Speed, 30.0f);
    ball->m_Actor->setLinearVelocity(NxVec3(3, 5, 4));
    ball->Update(17, 1.7f);
    // Flat on the board, at its own speed.
    EXPECT_NEAR(ball->m_Actor->getLinearVelocity().distance(NxVec3(18, 0, 24)), 0, 1e-3f);
}

TEST_F(BallTest, ModesRunOnTheDoubleSpeedClockAlsoAcrossItsWrap)
{
    NewBat();
    for (uint32_t start : {1000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        CBall* ball = NewBall();
        ASSERT_TRUE(ball);
        ball->m_AnimClock = start;
        SetBallMode(BM_BIG, 500);  // 500 real ms are 1000 on the ball's clock
        EXPECT_TRUE(ball->m_Flags & BF_BIG);
        EXPECT_EQ(ball->m_BigEnd, start + 1000);
        ball->m_AnimClock = start + 1000;
        ball->Update(17, 1.7f);
        EXPECT_TRUE(ball->m_Flags & BF_BIG);
        ball->m_AnimClock = start + 1001;
        ball->Update(17, 1.7f);
        EXPECT_FALSE(ball->m_Flags & BF_BIG);
        EXPECT_EQ(ball->m_ScaleTarget, 1.0f);
        ball->Lose();
    }
}

TEST_F(BallTest, TheExclusiveModesEndEachOtherAndTheScaleMovesAtOnePerSecond)
{
    NewBat();
    CBall* ball = NewBall();
    ASSERT_TRUE(ball);
    ball->SetBig(true, 10000);
    for (int i = 0; i < 60; ++i) ball->Update(17, 1.7f);
    EXPECT_FLOAT_EQ(ball->m_Scale, 1.5f);
    EXPECT_NEAR(ball->m_Actor->getShapes()[0]->isSphere()->getRadius(), 0.9f, 1e-5f);
    ball->SetSmall(true, 10000);
    EXPECT_FALSE(ball->m_Flags & BF_BIG);
    EXPECT_EQ(ball->m_ScaleTarget, 0.65f);
    ball->Update(100, 10.0f);
    EXPECT_NEAR(ball->m_Scale, 1.4f, 1e-5f);
    EXPECT_NEAR(ball->m_Actor->getGlobalPosition().y, 1.4f * 0.6f + 0.05f, 1e-4f);

    ball->SetPowerful(true, 10000);
    EXPECT_FALSE(ball->m_Flags & BF_SMALL);
    EXPECT_TRUE(ball->m_Actor->getShapes()[1]->getFlag(NX_TRIGGER_ENABLE));
    ball->SetExplosive(true, 0);
    EXPECT_FALSE(ball->m_Flags & BF_POWERFUL);
    EXPECT_FALSE(ball->m_Actor->getShapes()[1]->getFlag(NX_TRIGGER_ENABLE));
    ball->SetDrunken(true, 1000);
    ball->SetPowerful(true, 10000);
    EXPECT_TRUE(ball->m_Flags & BF_DRUNKEN);  // drunken goes with every mode
    EXPECT_FALSE(ball->m_Flags & BF_EXPLOSIVE);

    // Back to the common ball: the powerful ball's passing shape hits things again.
    ball->ResetModes();
    EXPECT_FALSE(ball->m_Flags & (BF_POWERFUL | BF_DRUNKEN));
    EXPECT_FALSE(ball->m_Actor->getShapes()[1]->getFlag(NX_TRIGGER_ENABLE));
}

TEST_F(BallTest, ABallIsLostBeyond22SidewaysBehindTheBatOrWithoutOne)
{
    CBat* bat = NewBat();
    ASSERT_TRUE(bat);
    const struct {
        NxVec3 at;
        bool lost;
    } cases[] = {
        {{22.0f, 0.65f, 0}, false},  {{22.001f, 0.65f, 0}, true},  {{-22.001f, 0.65f, 0}, true},
        {{0, 0.65f, -20.01f}, true}, {{0, 0.65f, -19.99f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.x);
        CBall* ball = NewBall(c.at);
        ball->Update(17, 1.7f);
        EXPECT_EQ(ball->IsDying(), c.lost);
        if (c.lost) {
            EXPECT_EQ(ball->m_Actor->getGroup(), CG_OUT_OF_PLAY);
            EXPECT_FALSE(ball->m_Actor->readBodyFlag(NX_BF_FROZEN_POS_Y));
        }
    }
    ReleaseObjectActor(bat);
    CBall* ball = NewBall();
    ball->Update(17, 1.7f);
    EXPECT_TRUE(ball->IsDying());
    // A lost ball shrinks away and goes; the count follows it.
    const int live = g_ObjectRegistry.liveBallCount;
    int updates = 0;
    while (g_ObjectRegistry.liveBallCount == live && updates < 100) {
        ball->Update(17, 1.7f);  // the scale falls by 0.051 an update
        Pass();
        ++updates;
    }
    EXPECT_EQ(g_ObjectRegistry.liveBallCount, live - 1);
    EXPECT_EQ(updates, 20);
}

TEST_F(BallTest, TheBounceLeavesAlongTheBatToBallLineAtTheBallsSpeedOrTheRubberBounds)
{
    CBat* bat = NewBat();
    ASSERT_TRUE(bat);
    const struct {
        bool rubber;
        float speed;  // how fast the ball came
        float after;
    } cases[] = {{false, 3, 15}, {true, 3, 7.5f}, {true, 20, 20}, {true, 60, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        g_CommandQueue.ClearAll();
        CBall* ball = NewBall(NxVec3(3, 0.65f, -16));
        if (c.rubber) ball->m_Flags |= BF_RUBBER;
        ball->m_Velocity = NxVec3(0, 0, -c.speed);
        ball->BounceOffBat();
        NxVec3 v;
        ASSERT_TRUE(QueuedVelocity(ball->m_Actor, v));
        EXPECT_NEAR(v.distance(NxVec3(3, 0, 4) * (c.after / 5.0f)), 0, 1e-4f);
        ball->Lose();
    }
    // Behind the bat's line nothing bounces.
    g_CommandQueue.ClearAll();
    CBall* behind = NewBall(NxVec3(0, 0.65f, -20));
    behind->BounceOffBat();
    EXPECT_EQ(g_CommandQueue.PendingCount(), 0);
}

TEST_F(BallTest, TheMagnetHoldsTheBallOnTheRimAndLetsItGoWithTheBat)
{
    CBat* bat = NewBat();
    ASSERT_TRUE(bat);
    bat->SetMagnet(true);
    CBall* ball = NewBall(NxVec3(3, 0.65f, -16));
    ball->BounceOffBat();
    ASSERT_TRUE(ball->m_Flags & BF_MAGNETIZED);
    ball->Update(17, 1.7f);
    // The offset keeps its direction, at the length bat scale x 3.1 + ball scale x 0.6.
    EXPECT_NEAR(ball->m_MagnetOffset.magnitude(), 3.1f + 0.6f, 1e-4f);
    const NxVec3 rest = ball->m_Actor->getGlobalPosition() - bat->m_Actor->getGlobalPosition();
    EXPECT_NEAR(rest.x / rest.z, 3.0f / 4.0f, 1e-4f);
    bat->Move(5);
    ball->Update(17, 1.7f);
    const NxVec3 at = bat->m_Actor->getGlobalPosition();
    EXPECT_NEAR((ball->m_Actor->getGlobalPosition() - at).distance(rest), 0, 1e-4f);
    EXPECT_FALSE(ball->IsDying());

    // A ball right at the bat's centre goes in front of it, never to nowhere.
    CBall* centred = NewBall(at);
    centred->SetMagnetized(true);
    centred->Update(17, 1.7f);
    const NxVec3 q = centred->m_Actor->getGlobalPosition();
    EXPECT_TRUE(q.isFinite());
    EXPECT_NEAR(q.x, at.x, 1e-4f);
    EXPECT_GT(q.z, at.z + 3.0f);

    // The bat goes: the ball is let go and lost in the same update.
    ReleaseObjectActor(bat);
    ball->Update(17, 1.7f);
    EXPECT_FALSE(ball->m_Flags & BF_MAGNETIZED);
    EXPECT_TRUE(ball->IsDying());
}

TEST_F(BallTest, ContactsByWhatTheBallMeets)
{
    NewBat();
    CBall* ball = NewBall(NxVec3(0, 0.65f, 5));
    CGrObject* board = Make("board", NxVec3(0, -0.5f, 0), nullptr, NxVec3(20, 0.5f, 30), false);
    CGrObject* brick = Make("brick", NxVec3(0, 0.5f, 8), "stone");
    CGrObject* tree = Make("tree", NxVec3(4, 0.5f, 8), "stone");
    ASSERT_TRUE(ball && board && brick && tree);

    ball->OnContact(board->m_Actor, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(g_CommandQueue.PendingCount(), 0);  // only the end of a touch counts
    ball->OnContact(board->m_Actor, NX_NOTIFY_ON_END_TOUCH);
    EXPECT_EQ(g_CommandQueue.Slot(g_CommandQueue.CurrentRow(), 0)->kind, CK_KEEP_Z_SPEED);

    // An explosive ball kills a plain brick at once, blasts and is common again; a tree is not
    // a plain brick.
    g_CommandQueue.ClearAll();
    ball->SetExplosive(true, 0);
    ball->OnContact(tree->m_Actor, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_TRUE(ball->m_Flags & BF_EXPLOSIVE);
    ball->OnContact(brick->m_Actor, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_FALSE(ball->m_Flags & BF_EXPLOSIVE);
    EXPECT_EQ(static_cast<CBrick*>(brick)->m_Energy, 0);
    EXPECT_EQ(static_cast<CBrick*>(brick)->m_DeathCountdown, 0);
    EXPECT_EQ(g_CommandQueue.Slot(g_CommandQueue.CurrentRow(), 0)->kind, CK_BLAST);
    // The brick's own report of the same touch, after the kill: the death is not put off.
    brick->OnContact(ball->m_Actor, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(static_cast<CBrick*>(brick)->m_DeathCountdown, 0);

    // A dying ball meets nothing.
    g_CommandQueue.ClearAll();
    ball->Lose();
    ball->OnContact(board->m_Actor, NX_NOTIFY_ON_END_TOUCH);
    EXPECT_EQ(g_CommandQueue.PendingCount(), 0);
}

TEST_F(BallTest, DrawTurnsTheBallAlongItsMotionAndLeavesABallAtRest)
{
    NewBat();
    CBall* ball = NewBall();
    ASSERT_TRUE(ball);
    NxMat33 turned;
    turned.rotY(0.7f);
    ball->m_Actor->setGlobalOrientation(turned);
    ball->m_Actor->setLinearVelocity(NxVec3(0, 0, 0));
    ball->Draw(17, 0.17f);
    EXPECT_NEAR(ball->m_Actor->getGlobalOrientation().getRow(0).distance(turned.getRow(0)), 0,
                1e-5f);
    ball->m_Actor->setLinearVelocity(NxVec3(0, 0, 10));
    ball->Draw(17, 0.17f);
    // Local y along the motion, local z up.
    const NxMat33 m = ball->m_Actor->getGlobalOrientation();
    EXPECT_NEAR(m.getColumn(1).distance(NxVec3(0, 0, 1)), 0, 1e-5f);
    EXPECT_NEAR(m.getColumn(2).distance(NxVec3(0, 1, 0)), 0, 1e-5f);
    EXPECT_TRUE(ball->m_Flags & OF_HAS_MATERIAL);  // given back after the draw
}
