/*
 * Stores actions as pooled records and runs them later through one handler per kind. A post takes
 * the free record just past the current row's used slots, fills it, and Commit either counts it
 * in, swaps it over an equal pending one or drops it. Process then switches rows and works the old
 * one downwards, moving unfinished commands across. Both rows share a set of locked targets, and
 * the record that took a lock carries holdsLock. Records change place by pointer swaps, so their
 * addresses stay the same for the life of the queue.
 */
#include "game/world/command_queue.h"

#include <utility>

CCommandQueue g_CommandQueue;

namespace {
void* ReadUserData(const NxActor* actor) { return actor->userData; }
ActorUserDataReader g_UserDataOf = ReadUserData;
}  // namespace

void SetActorUserDataReader(ActorUserDataReader reader)
{
    // A null reader restores the default one, so g_UserDataOf can be called without a check.
    g_UserDataOf = reader ? reader : ReadUserData;
}

// ---- CCommand ------------------------------------------------------------------------------

CCommand::CCommand() { Reset(); }

void CCommand::Reset()
{
    target = nullptr;
    vector.zero();
    mode = 0;
    kind = CK_FREE;
    // Reused records are cleared in place: posting allocates only when a row is full.
    delay.Reset();
    if (flags.Count() != 10) {
        flags.Resize(10, false);
    } else {
        for (int bit = 0; bit < 10; ++bit) flags.Set(bit, false);
    }
    joint = nullptr;
    valueA = valueB = 0.0f;
    point.zero();
    numberA = numberB = 0;
    pose.id();
    file.clear();
    holdsLock = false;
}

bool CCommand::IsSameAs(const CCommand& other) const
{
    if (kind == CK_ALWAYS_SAME && other.kind == CK_ALWAYS_SAME) return true;
    // A cancelled record keeps its slot until Process reaches it; this test stops it from matching
    // a new command.
    if (kind == CK_FREE || other.kind == CK_FREE) return kind == other.kind;
    if (target && other.target) {
        // Two actors of one game object (a cloth has many) count as one target. Actors that
        // carry no object are told apart by address only.
        void* mine = g_UserDataOf(target);
        if (mine && mine == g_UserDataOf(other.target)) return true;
    }
    // Two commands without a target compare equal here whatever their kinds: a pending CK_WIND
    // equals a new CK_METEORS under CF_UNIQUE.
    return target == other.target;
}

bool CCommand::IsValid() const { return (target || joint) && kind != CK_FREE; }

// ---- CCommandQueue: pool -------------------------------------------------------------------

CCommandQueue::CCommandQueue() = default;

CCommandQueue::~CCommandQueue()
{
    // The rows own their records, used and free alike. Swapping keeps each pointer in exactly one
    // slot, so each is deleted once.
    for (auto& row : m_Rows)
        for (CCommand* record : row) delete record;
    m_Locked.clear();
}

void CCommandQueue::SetHandler(int kind, Handler handler)
{
    // Accepts kinds 1 to 63, which keeps the index inside m_Handlers and leaves CK_FREE without a
    // handler.
    if (kind > CK_FREE && kind < CK_KIND_LIMIT) m_Handlers[kind] = std::move(handler);
}

void CCommandQueue::Grow(int n)
{
    if (n <= Length()) return;
    // Both rows grow together because Length reads row 0 only and stands for both.
    for (auto& row : m_Rows) {
        row.reserve(n);
        while (static_cast<int>(row.size()) < n) row.push_back(new CCommand());
    }
}

void CCommandQueue::SwapSlots(int rowA, int slotA, int rowB, int slotB)
{
    // Only the pointers change places, so a CCommand* held by a poster or by m_Running still
    // refers to the same command.
    std::swap(m_Rows[rowA][slotA], m_Rows[rowB][slotB]);
}

void CCommandQueue::MakeRoom()
{
    // Keeps a free slot past the used ones even after one more commit. An empty pool grows to 200
    // on the first post; with 199 used, 199 + 1 >= 200 grows it to 400.
    if (m_Counts[m_CurrentRow] + 1 >= Length()) Grow(Length() + kGrowBy);
}

CCommand* CCommandQueue::NewRecord()
{
    MakeRoom();
    // The record is not counted until Commit, so each NewRecord must be followed by its Commit
    // before the next post; a second NewRecord would return and reset the same record.
    CCommand* record = m_Rows[m_CurrentRow][m_Counts[m_CurrentRow]];
    record->Reset();
    return record;
}

void CCommandQueue::Unlock(CCommand& command)
{
    // Only the lock's holder may erase it; another command on the same target leaves the lock
    // standing.
    if (command.holdsLock && command.target) m_Locked.erase(command.target);
    command.holdsLock = false;
}

void CCommandQueue::Cancel(CCommand& command)
{
    // Unlocking needs the target, which stays set. The record remains counted in its row and
    // Process skips it by its kind.
    Unlock(command);
    command.kind = CK_FREE;
}

// ---- CCommandQueue: commit -----------------------------------------------------------------

CCommand* CCommandQueue::Commit(int commitFlags)
{
    int row = m_CurrentRow;
    // This is the slot NewRecord filled. Dropping the command means leaving the count alone, so
    // the next post reuses the record.
    CCommand* record = m_Rows[row][m_Counts[row]];

    // A locked target refuses new commands whatever the flags, CF_NONE included.
    if (record->target && m_Locked.count(record->target)) {
        record->kind = CK_FREE;
        return nullptr;
    }

    // CF_EXCLUSIVE is tested first, so CF_UNIQUE and CF_REPLACE have no effect beside it.
    if (commitFlags & CF_EXCLUSIVE) {
        // Both rows are searched because a handler may post while the old row still holds commands
        // waiting to run.
        for (int r = 1; r >= 0; --r) {
            for (int i = m_Counts[r] - 1; i >= 0; --i) {
                CCommand* pending = m_Rows[r][i];
                // Targets are compared by address here, not by game object as in IsSameAs.
                if (pending->target != record->target) continue;
                if (pending->kind == record->kind) {
                    record->kind = CK_FREE;  // the pending one wins
                    return nullptr;
                }
                Cancel(*pending);
            }
        }
        if (record->target) {
            m_Locked.insert(record->target);
            record->holdsLock = true;
        }
    } else if (commitFlags & CF_UNIQUE) {
        for (int r = 1; r >= 0; --r) {
            for (int i = m_Counts[r] - 1; i >= 0; --i) {
                CCommand* pending = m_Rows[r][i];
                if (!pending->IsSameAs(*record)) continue;
                if (!(commitFlags & CF_REPLACE)) {
                    record->kind = CK_FREE;
                    return nullptr;
                }
                // The new command takes the pending one's place; the old record becomes the
                // free slot after the used ones.
                Unlock(*pending);
                pending->kind = CK_FREE;
                // The counts stay as they are, since one command replaces another. If the pending
                // one sat in the row Process is working through, the new command runs in this same
                // pass.
                SwapSlots(r, i, row, m_Counts[row]);
                return record;
            }
        }
    }

    ++m_Counts[row];
    return record;
}

// ---- CCommandQueue: processing -------------------------------------------------------------

bool CCommandQueue::Execute(CCommand& command)
{
    const Handler& handler = m_Handlers[command.kind];
    // A true result lets Process free the record, so a kind without a handler does not circulate
    // for ever.
    return handler ? handler(command) : true;
}

void CCommandQueue::Process()
{
    int r = m_CurrentRow;
    // Switched before any handler runs, so that posts made by handlers go to the other row and
    // cannot prolong this loop. With three commands in row 0, slots 2, 1 and 0 run while new posts
    // enter row 1.
    m_CurrentRow = 1 - r;
    // Indices only: a running command may post, which can grow (and move) both rows.
    while (m_Counts[r] > 0) {
        // Lowering the count first takes the running command out of the used range, so Commit,
        // ClearAll and RemoveCommandsFor do not meet it in their scans; the last two reach it
        // through m_Running.
        int index = --m_Counts[r];
        CCommand* command = m_Rows[r][index];
        if (command->kind == CK_FREE) continue;  // cancelled
        m_Running = command;
        bool finished = Execute(*command);
        m_Running = nullptr;
        if (finished) {
            // Must come before the target is cleared, because Unlock finds the lock by the target.
            Unlock(*command);
            command->kind = CK_FREE;
            command->target = nullptr;
            continue;
        }
        if (command->kind == CK_FREE) continue;  // its handler freed it
        // The handler's own posts may have filled the current row, so room is checked again before
        // the move.
        MakeRoom();
        int current = m_CurrentRow;
        // The unfinished record goes to the first free slot and a free record comes back in
        // exchange. With five commands in the current row it lands in slot 5 and the count becomes
        // 6. Any lock it holds goes with it.
        SwapSlots(r, index, current, m_Counts[current]);
        ++m_Counts[current];
    }
}

void CCommandQueue::ClearAll()
{
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < m_Counts[r]; ++i) {
            m_Rows[r][i]->kind = CK_FREE;
            // The flag is cleared without touching the set, which is emptied as a whole below.
            m_Rows[r][i]->holdsLock = false;
        }
        m_Counts[r] = 0;
    }
    // Otherwise the running command, on finishing, would erase a lock taken on the same target
    // after this call.
    if (m_Running) m_Running->holdsLock = false;
    m_Locked.clear();
}

void CCommandQueue::RemoveCommandsFor(const NxActor* actor)
{
    // A null actor would match every command without a target, such as winds and spawns, and
    // cancel them.
    if (!actor) return;
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < m_Counts[r]; ++i)
            if (m_Rows[r][i]->target == actor) Cancel(*m_Rows[r][i]);
    // The command running now (the actor's own removal, say) no longer owns the lock either: an
    // actor made at the same address meanwhile must keep a lock of its own.
    if (m_Running && m_Running->target == actor) m_Running->holdsLock = false;
    // Cancel lifts locks held by queued records only; this also removes one taken by the running
    // command. The cast merely fits the set's key type.
    m_Locked.erase(const_cast<NxActor*>(actor));
}

// ---- Posts ---------------------------------------------------------------------------------

CCommand* CCommandQueue::PostKind1(NxActor* target, const NxVec3& vector, int forceMode,
                                   int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->vector = vector;
    c->mode = forceMode;
    c->kind = CK_FORCE;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind1Ex(NxActor* target, const NxVec3& vector, const NxVec3& point,
                                     int forceMode, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->vector = vector;
    c->point = point;
    c->mode = forceMode;
    // Both force posts share CK_FORCE, so the handler needs this flag to know that point was
    // filled in.
    c->flags.Set(CCommand::kFlagAtPoint, true);
    c->kind = CK_FORCE;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind4(NxActor* target, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->kind = CK_RELEASE_ACTOR;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind5(NxActor* target, const NxVec3& velocity, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->vector = velocity;
    c->kind = CK_LINEAR_VELOCITY;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind6(NxActor* target, const NxVec3& velocity, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->vector = velocity;
    c->kind = CK_ANGULAR_VELOCITY;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind8(NxJoint* joint, int commitFlags)
{
    CCommand* c = NewRecord();
    // With no target set, this command neither takes a lock nor is refused by one.
    c->joint = joint;
    c->kind = CK_RELEASE_JOINT;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind13(NxActor* target, uint32_t ms, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->kind = CK_JITTER;
    // The countdown starts when the command is posted, not when it first runs.
    c->delay.StartCountdown(ms);
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind15(NxActor* target, const NxMat34& pose, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->pose = pose;
    c->kind = CK_MOVE_POSE;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind17(NxActor* target, const NxVec3& speed, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->vector = speed;
    c->kind = CK_KEEP_Z_SPEED;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind18(NxActor* target, int lifetimeMs, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->numberA = lifetimeMs;
    c->kind = CK_SHATTER;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind20(const NxVec3& position, const char* file, uint32_t ms,
                                    int commitFlags)
{
    CCommand* c = NewRecord();
    c->vector = position;
    // A std::string must not be assigned a null pointer, so a missing name is stored as empty.
    c->file = file ? file : "";
    c->kind = CK_SPAWN_DELAYED;
    c->delay.StartCountdown(ms);
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind21(NxActor* target, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->kind = CK_TELEPORT;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind22(const NxVec3& centre, float radius, float valueB,
                                    int groupSwitch, int commitFlags)
{
    CCommand* c = NewRecord();
    c->vector = centre;
    c->valueA = radius;
    c->valueB = valueB;
    c->numberA = groupSwitch;
    c->kind = CK_BLAST_OVERLAP;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostSplitBall(NxActor* target, const NxVec3& position, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->vector = position;
    c->kind = CK_SPLIT_BALL;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostChangeVideoMode(int modeIndex, int fullScreen, int commitFlags)
{
    CCommand* c = NewRecord();
    c->numberA = modeIndex;
    c->numberB = fullScreen;
    c->kind = CK_CHANGE_VIDEO_MODE;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind25(NxActor* target, uint32_t ms, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->kind = CK_QUAKE;
    c->delay.StartCountdown(ms);
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind26(const NxVec3& centre, float radius, float strength,
                                    int commitFlags)
{
    CCommand* c = NewRecord();
    c->vector = centre;
    c->valueA = radius;
    c->valueB = strength;
    c->kind = CK_BLAST;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind27(int commitFlags)
{
    CCommand* c = NewRecord();
    // The switch flips before Commit decides, so a dropped post turns the direction too. The first
    // post carries 1, the second 0.
    m_WindDirection = !m_WindDirection;
    c->numberA = m_WindDirection ? 1 : 0;
    c->valueA = 0.0f;
    c->kind = CK_WIND;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind28(int commitFlags)
{
    // The pointer need not be kept: Commit finds the record again by the row's count.
    NewRecord()->kind = CK_METEORS;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind29(int commitFlags)
{
    NewRecord()->kind = CK_THUNDERBOLT;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind30(const char* file, const NxMat34& pose, int commitFlags)
{
    CCommand* c = NewRecord();
    c->file = file ? file : "";
    c->pose = pose;
    c->kind = CK_SPAWN;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind31(int ballMode, int ms, int commitFlags)
{
    CCommand* c = NewRecord();
    c->numberA = ballMode;
    // The time is stored as a plain number and the delay is not started, so IsDelayDue is true
    // from the first run.
    c->numberB = ms;
    c->kind = CK_BALL_MODE;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind32(NxActor* target, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    c->kind = CK_LEAVE_TRACKS;
    return Commit(commitFlags);
}

CCommand* CCommandQueue::PostKind33(NxActor* target, const NxVec3& speed, int commitFlags)
{
    CCommand* c = NewRecord();
    c->target = target;
    // The whole vector is stored, as in PostKind17; only the kind tells the two apart.
    c->vector = speed;
    c->kind = CK_KEEP_X_SPEED;
    return Commit(commitFlags);
}
