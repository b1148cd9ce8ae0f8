// The deferred command queue. Nothing may release actors, add forces or spawn objects from
// inside a physics callback or while the scene is walked, and some actions wait or repeat for
// a while; every such action is posted here as a CCommand and runs when the main loop calls
// CCommandQueue::Process once per pass (after the rules step, also while paused).
//
// Records are pooled in two rows of equal length: posts go into the current row; Process makes
// the other row current and works the old one from its last used slot down, so a command never
// runs in the pass it was posted in, and a command that is not finished moves to the current
// row for the next pass. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/bitset.h"
#include "engine/core/timer.h"
#include "platform/physx/physx.h"

enum CommandKind : int {
    CK_FREE = 0,
    CK_FORCE = 1,  // force (at the point when flag bit 7 is set)
    CK_RELEASE_ACTOR = 4,
    CK_LINEAR_VELOCITY = 5,
    CK_ANGULAR_VELOCITY = 6,
    CK_ALWAYS_SAME = 7,  // never posted; two of them always count as equal
    CK_RELEASE_JOINT = 8,
    CK_JITTER = 13,  // delayed: runs every pass until due
    CK_MOVE_POSE = 15,
    CK_KEEP_Z_SPEED = 17,
    CK_SHATTER = 18,
    CK_SPAWN_DELAYED = 20,  // delayed: runs once due
    CK_TELEPORT = 21,
    CK_BLAST_OVERLAP = 22,
    CK_SPLIT_BALL = 23,
    CK_CHANGE_VIDEO_MODE = 24,
    CK_QUAKE = 25,  // delayed: runs every pass until due
    CK_BLAST = 26,
    CK_WIND = 27,
    CK_METEORS = 28,
    CK_THUNDERBOLT = 29,
    CK_SPAWN = 30,
    CK_BALL_MODE = 31,
    CK_LEAVE_TRACKS = 32,
    CK_KEEP_X_SPEED = 33,
    CK_KIND_LIMIT = 64,  // kinds are below this
};

enum CommitFlags : int {
    CF_NONE = 0,
    CF_UNIQUE = 1,  // drop the new command when an equal one is pending
    CF_REPLACE = 2,  // with CF_UNIQUE: the new command replaces the pending equal one
    CF_EXCLUSIVE = 4,  // a pending command of the same kind on the target wins; the target's
    // other pending commands are cancelled; the target takes no further
    // commands until this one has run
};

class CCommand {
public:
    // Flag bit 7: the force acts at `point` instead of the centre of mass.
    static constexpr int kFlagAtPoint = 7;

    CCommand();
    // Back to the new-record state: no target, kind 0, identity pose, zero vectors and numbers,
    // empty file, stopped delay, every flag clear.
    void Reset();

    // Equal for the commit rules: both kind 7; either kind 0 only when both are; else the same
    // game object (the targets' user data) or the same target. Kinds are not compared otherwise.
    bool IsSameAs(const CCommand& other) const;
    // Has a target or a joint, and a kind.
    bool IsValid() const;
    // True when the delay was never started or has run out (a running delay stays until then).
    bool IsDelayDue() { return delay.IsCountdownDone(nullptr); }

    NxActor* target = nullptr;
    NxVec3 vector;
    int mode = 0;
    int kind = CK_FREE;
    znTimer delay;
    znBitSet flags;  // 10 bits
    NxJoint* joint = nullptr;
    float valueA = 0.0f;
    float valueB = 0.0f;
    NxVec3 point;
    int numberA = 0;
    int numberB = 0;
    NxMat34 pose;
    std::string file;
    // Set on the exclusive command that locked its target: only it lifts the lock.
    bool holdsLock = false;
};

class CCommandQueue {
public:
    // Runs one command; true when it is finished, false to keep it for the next pass.
    using Handler = std::function<bool(CCommand& command)>;
    static constexpr int kGrowBy = 200;

    CCommandQueue();
    ~CCommandQueue();
    CCommandQueue(const CCommandQueue&) = delete;
    CCommandQueue& operator=(const CCommandQueue&) = delete;

    // What a kind does when it runs. A kind without a handler is finished at once, without effect.
    void SetHandler(int kind, Handler handler);

    // Posting: NewRecord hands out the next free record of the current row in its new-record
    // state (growing the pool when the row is full); the poster fills it and commits it. The
    // result is the committed record, or null when the commit rules dropped it.
    CCommand* NewRecord();
    CCommand* Commit(int commitFlags);

    // One post per kind: fill a record and commit it with the flags.
    CCommand* PostKind1(NxActor* target, const NxVec3& vector, int forceMode, int commitFlags);
    CCommand* PostKind1Ex(NxActor* target, const NxVec3& vector, const NxVec3& point, int forceMode,
                          int commitFlags);
    CCommand* PostKind4(NxActor* target, int commitFlags);
    CCommand* PostKind5(NxActor* target, const NxVec3& velocity, int commitFlags);
    CCommand* PostKind6(NxActor* target, const NxVec3& velocity, int commitFlags);
    CCommand* PostKind8(NxJoint* joint, int commitFlags);
    CCommand* PostKind13(NxActor* target, uint32_t ms, int commitFlags);
    CCommand* PostKind15(NxActor* target, const NxMat34& pose, int commitFlags);
    CCommand* PostKind17(NxActor* target, const NxVec3& speed, int commitFlags);
    CCommand* PostKind18(NxActor* target, int lifetimeMs, int commitFlags);
    CCommand* PostKind20(const NxVec3& position, const char* file, uint32_t ms, int commitFlags);
    CCommand* PostKind21(NxActor* target, int commitFlags);
    CCommand* PostKind22(const NxVec3& centre, float radius, float valueB, int groupSwitch,
                         int commitFlags);
    CCommand* PostSplitBall(NxActor* target, const NxVec3& position, int commitFlags);
    CCommand* PostChangeVideoMode(int modeIndex, int fullScreen, int commitFlags);
    CCommand* PostKind25(NxActor* target, uint32_t ms, int commitFlags);
    CCommand* PostKind26(const NxVec3& centre, float radius, float strength, int commitFlags);
    // Every wind blows the other way than the one before: the post flips the direction switch.
    CCommand* PostKind27(int commitFlags);
    CCommand* PostKind28(int commitFlags);
    CCommand* PostKind29(int commitFlags);
    CCommand* PostKind30(const char* file, const NxMat34& pose, int commitFlags);
    CCommand* PostKind31(int ballMode, int ms, int commitFlags);
    CCommand* PostKind32(NxActor* target, int commitFlags);
    CCommand* PostKind33(NxActor* target, const NxVec3& speed, int commitFlags);

    // Once per main-loop pass.
    void Process();
    bool Execute(CCommand& command);

    // Drops every pending command of both rows and every lock. Safe from inside a running
    // command (the running one is finished as usual).
    void ClearAll();
    // Drops every pending command that targets the actor and lifts its lock: call it before the
    // actor is released, so nothing queued acts on it afterwards.
    void RemoveCommandsFor(const NxActor* actor);

    void Grow(int n);
    void SwapSlots(int rowA, int slotA, int rowB, int slotB);

    int Length() const { return static_cast<int>(m_Rows[0].size()); }
    int CurrentRow() const { return m_CurrentRow; }
    int Count(int row) const { return m_Counts[row]; }
    int PendingCount() const { return m_Counts[0] + m_Counts[1]; }
    CCommand* Slot(int row, int slot) const { return m_Rows[row][slot]; }
    bool IsLocked(const NxActor* actor) const
    {
        return m_Locked.count(const_cast<NxActor*>(actor)) != 0;
    }
    bool HasLocks() const { return !m_Locked.empty(); }

private:
    void MakeRoom();
    void Unlock(CCommand& command);
    void Cancel(CCommand& command);

    std::array<std::vector<CCommand*>, 2> m_Rows;
    std::array<int, 2> m_Counts{0, 0};
    int m_CurrentRow = 0;
    std::set<NxActor*> m_Locked;
    std::array<Handler, CK_KIND_LIMIT> m_Handlers;
    CCommand* m_Running = nullptr;
    bool m_WindDirection = false;
};

// The game's one queue.
extern CCommandQueue g_CommandQueue;

// Tests stand in fake actors: this reads the game-object word of an actor (its userData).
using ActorUserDataReader = void* (*)(const NxActor* actor);
void SetActorUserDataReader(ActorUserDataReader reader);
