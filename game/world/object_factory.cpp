// The factory table and the collision-group tables.
#include "game/world/object_factory.h"

#include <array>
#include <strings.h>

#include "engine/core/trace.h"
#include "game/world/game_object.h"
#include "game/presentation/materials.h"
#include "game/world/physics_world.h"

namespace {

// Selects the extra set-up a kind gets in CreateObject. All but kNone and kNoGravityFirst have a
// case in the switch that runs after the group is set.
enum Extra {
    kNone,
    kBoard,  // 128, 1, 126
    kBall,  // first shape into group 9; 4
    kRotFrozen,  // 112
    kStill,  // 1, 126
    kNoGravityFirst,  // 1, raised before the group is set
    kBullet,  // with exactly two shapes: first into 5, second a trigger
    kFireRocket,  // 1, 112, velocity (0, 15, 0)
};

// One row serves both lookups, by name for scene XML and by code for level files, so a kind has
// the same group and extras whichever way it arrives.
struct FactoryRow {
    const char* name;
    int code;
    int group;
    Extra extra;
};

// Code 0 ("explose") has no factory code of its own: level files never hold explosions.
constexpr FactoryRow kRows[] = {
    {"board", OT_BOARD, CG_BOARD, kBoard},
    {"bat", OT_BAT, CG_BAT, kNone},
    {"ball", OT_BALL, CG_BALL, kBall},
    {"brick", OT_BRICK, CG_BRICK, kNone},
    {"prize", OT_PRIZE, CG_PRIZE, kRotFrozen},
    {"shadowcaster", OT_SHADOWCASTER, CG_OUT_OF_PLAY, kStill},
    {"background", OT_BACKGROUND, CG_OUT_OF_PLAY, kNoGravityFirst},
    {"light", OT_LIGHT, CG_OUT_OF_PLAY, kStill},
    {"bullet", OT_BULLET, CG_BULLET, kBullet},
    {"wall", OT_WALL, CG_WALL, kStill},
    {"cannon", OT_CANNON, CG_BRICK, kNone},
    {"firework", OT_FIREWORK, CG_BRICK, kRotFrozen},
    {"spring", OT_SPRING, CG_BRICK, kNone},
    {"volcano", OT_VOLCANO, CG_BRICK, kNone},
    {"teleportsrc", OT_TELEPORTSRC, CG_BRICK, kNone},
    {"teleportdest", OT_TELEPORTDEST, CG_BRICK, kNone},
    {"generatorgood", OT_GENERATORGOOD, CG_BRICK, kNone},
    {"generatorbad", OT_GENERATORBAD, CG_BRICK, kNone},
    {"tree", OT_TREE, CG_BRICK, kNone},
    {"cloth", OT_CLOTH, CG_BRICK, kNone},
    {"firerocket", OT_FIREROCKET, CG_BRICK, kFireRocket},
    {"vibro", OT_VIBRO, CG_BRICK, kNone},
    {"flicker", OT_FLICKER, CG_BRICK, kNone},
    {"metall", OT_METALL, CG_METAL, kNone},
    {"dynamite", OT_DYNAMITE, CG_BRICK, kNone},
    {"train", OT_TRAIN, CG_BRICK, kNone},
    {"explose", OT_EXPLOSE, CG_EXPLOSION, kNone},
};

// Indexed by type code. A null entry means that no class has registered for that code, which
// CreateObject checks before calling.
std::array<ObjectMaker, OT_TRAIN + 1> g_Makers{};

const FactoryRow* RowByName(const char* name)
{
    if (!name) return nullptr;
    for (const FactoryRow& row : kRows)
        if (strcasecmp(row.name, name) == 0) return &row;
    return nullptr;
}

// Gives null for a code without a row; ObjectTypeGroup checks for that, while ObjectTypeName
// relies on its own range test.
const FactoryRow* RowByCode(int code)
{
    for (const FactoryRow& row : kRows)
        if (row.code == code) return &row;
    return nullptr;
}

void Raise(NxActor* actor, std::initializer_list<NxBodyFlag> flags)
{
    for (NxBodyFlag f : flags) actor->raiseBodyFlag(f);
}

}  // namespace

// A code outside the table is ignored, and a second registration for the same code replaces the
// first.
void RegisterObjectClass(int typeCode, ObjectMaker maker)
{
    if (typeCode >= 0 && typeCode < static_cast<int>(g_Makers.size())) g_Makers[typeCode] = maker;
}

// The order of the steps matters: make the object, attach it, set the group on actor and shapes,
// then apply the kind's extras. Every early return comes before AttachActor, so on a null result
// the factory itself has changed nothing on the actor.
CGrObject* CreateObject(const char* typeName, NxActor* actor)
{
    if (!actor) return nullptr;
    const FactoryRow* row = RowByName(typeName);
    if (!row) {
        Trace("Unknown object type\n");
        return nullptr;
    }
    ObjectMaker make = g_Makers[row->code];
    // Unlike an unknown name, this case is not traced.
    if (!make) return nullptr;  // the kind's class is not part of the game yet
    CGrObject* object = make(actor);
    if (!object) return nullptr;
    // The ball's material comes before it owns the actor, so it changes neither the actor's
    // mass nor its shapes' materials.
    if (row->code == OT_BALL) object->SetMaterial(g_MaterialManager.Find("BallMaterial"));
    object->AttachActor(actor);
    // The board gets its material after attaching, the reverse of the ball, so here the object
    // already has its actor when the material is set.
    if (row->code == OT_BOARD) object->SetMaterial(g_MaterialManager.Find("BoardMaterial"));
    if (row->extra == kNoGravityFirst) actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    // Has to come before the switch: setting the group reaches every shape, and would overwrite
    // the separate group that the ball and the bullet give their first shape.
    object->SetGroup(row->group);
    NxShape* const* shapes = actor->getShapes();
    switch (row->extra) {
    case kBoard:
        Raise(actor, {NX_BF_KINEMATIC, NX_BF_DISABLE_GRAVITY, NX_BF_FROZEN});
        break;
    case kBall:
        // Only this shape changes group; the actor and its other shapes stay in CG_BALL. A ball
        // without shapes skips the step.
        if (actor->getNbShapes() > 0) shapes[0]->setGroup(CG_BALL_FIRST_SHAPE);
        Raise(actor, {NX_BF_FROZEN_POS_Y});
        break;
    case kRotFrozen:
        Raise(actor, {NX_BF_FROZEN_ROT});
        break;
    case kStill:
        Raise(actor, {NX_BF_DISABLE_GRAVITY, NX_BF_FROZEN});
        break;
    case kBullet:
        // With any other number of shapes, all of them stay in the bullet group and none is made a
        // trigger here.
        if (actor->getNbShapes() == 2) {
            shapes[0]->setGroup(CG_OUT_OF_PLAY);
            shapes[1]->setFlag(NX_TRIGGER_ENABLE, true);
        }
        break;
    case kFireRocket:
        Raise(actor, {NX_BF_DISABLE_GRAVITY, NX_BF_FROZEN_ROT});
        // Gravity has just been switched off for this actor, so it does not wear down the starting
        // speed.
        actor->setLinearVelocity(NxVec3(0, 15, 0));
        break;
    default:
        break;
    }
    return object;
}

const char* ObjectTypeName(int typeCode)
{
    // The range test makes the unchecked dereference below valid: each code from OT_BOARD to
    // OT_TRAIN must have a row in kRows, so a new code in that range needs one too. Code 0 gives
    // "none" although the table holds "explose".
    if (typeCode < OT_BOARD || typeCode > OT_TRAIN) return "none";
    return RowByCode(typeCode)->name;
}

int ObjectTypeGroup(int typeCode)
{
    // The whole table is searched here, so code 0 does find its row and gives CG_EXPLOSION.
    const FactoryRow* row = RowByCode(typeCode);
    return row ? row->group : 0;
}

CGrObject* CreateObjectByType(int typeCode, NxActor* actor)
{
    // Going through the name gives level files the same steps as scene XML. Code 27, for example,
    // becomes "none", which no row matches, so the call ends in the trace and null.
    return CreateObject(ObjectTypeName(typeCode), actor);
}

// Actor and shapes carry separate groups in the SDK: contact reports go by the actor's, collision
// filtering by each shape's. Both are set so that the two agree.
void SetActorGroup(NxActor* actor, int group)
{
    if (!actor) return;
    actor->setGroup(static_cast<NxActorGroup>(group));
    NxShape* const* shapes = actor->getShapes();
    // The index is unsigned, so it is tested before it is lowered: 3 shapes give 2, 1, 0, and no
    // shapes give no pass at all.
    for (NxU32 i = actor->getNbShapes(); i-- > 0;)
        shapes[i]->setGroup(static_cast<NxCollisionGroup>(group));
}

// The scene is created before the SDK pointer is tested. Without an SDK neither table is set, and
// the result is 0 just the same, so callers cannot tell the cases apart by it.
int SetupCollisionGroups()
{
    CreateScene(0.0f, -9.8f, 0.0f);
    if (!g_PhysicsSDK) return 0;
    struct Flag {
        int a, b;
        bool on;
    };
    // The table in the order it is set; pairs not named keep the SDK's default (they collide).
    static const Flag kCollision[] = {
        // everything out of play
        {5, 0, false},
        {5, 1, false},
        {5, 2, false},
        {5, 3, false},
        {5, 4, false},
        {5, 5, false},
        {5, 6, false},
        {5, 7, false},
        {5, 8, false},
        {5, 9, false},
        {5, 10, false},
        {5, 11, false},
        {5, 12, false},
        {9, 2, false},
        {9, 5, false},
        {9, 3, false},
        {3, 2, false},
        {3, 3, false},
        {3, 1, false},
        {1, 2, true},
        {9, 7, true},
        {2, 2, true},
        {1, 6, true},
        {3, 6, true},
        {3, 7, true},
        // bullets
        {8, 1, false},
        {8, 2, true},
        {8, 3, false},
        {8, 4, false},
        {8, 6, false},
        {8, 7, true},
        {8, 8, false},
        {8, 9, false},
        {8, 10, false},
        {8, 11, false},
        {8, 12, true},
        // walls
        {10, 1, true},
        {10, 2, false},
        {10, 3, false},
        {10, 6, false},
        {10, 7, false},
        {10, 9, true},
        // explosions
        {4, 1, false},
        {4, 2, false},
        {4, 3, false},
        {4, 4, false},
        {4, 6, false},
        {4, 7, true},
        {4, 9, false},
        {4, 11, false},
        {4, 12, true},
        // the board's first shape
        {11, 1, false},
        {11, 2, true},
        {11, 3, false},
        {11, 6, false},
        {11, 7, false},
        {11, 9, false},
        // metal blocks
        {12, 1, true},
        {12, 2, true},
        {12, 3, false},
        {12, 6, false},
        {12, 7, true},
        {12, 9, true},
    };
    // Adding or removing a row means changing this number as well, which guards against a row lost
    // by accident.
    static_assert(std::size(kCollision) == 63);
    // The SDK treats a pair the same in either order, so {9, 5} sets what {5, 9} has already set,
    // to the same value. Where a pair occurs twice, the later row decides.
    for (const Flag& f : kCollision)
        g_PhysicsSDK->setGroupCollisionFlag(static_cast<NxCollisionGroup>(f.a),
                                            static_cast<NxCollisionGroup>(f.b), f.on);
    struct Pair {
        int a, b;
        NxU32 flags;
    };
    // The ball and the board report the end of a touch only: the second call replaces the first.
    static const Pair kReports[] = {
        {1, 7, NX_NOTIFY_ON_START_TOUCH},  {1, 7, NX_NOTIFY_ON_END_TOUCH},
        {8, 2, NX_NOTIFY_ON_START_TOUCH},  {8, 7, NX_NOTIFY_ON_START_TOUCH},
        {6, 3, NX_NOTIFY_ON_START_TOUCH},  {7, 3, NX_NOTIFY_ON_START_TOUCH},
        {1, 2, NX_NOTIFY_ON_START_TOUCH},  {1, 6, NX_NOTIFY_ON_START_TOUCH},
        {2, 2, NX_NOTIFY_ON_START_TOUCH},  {10, 9, NX_NOTIFY_ON_START_TOUCH},
        {10, 1, NX_NOTIFY_ON_START_TOUCH}, {12, 8, NX_NOTIFY_ON_START_TOUCH},
        {12, 1, NX_NOTIFY_ON_START_TOUCH},
    };
    static_assert(std::size(kReports) == 13);
    // These pairs go by actor group, not shape group. Moving a single shape to another group, as
    // CreateObject does, changes what that shape collides with but not which reports its actor
    // gives.
    for (const Pair& p : kReports)
        g_PhysicsSDK->setActorGroupPairFlags(static_cast<NxActorGroup>(p.a),
                                             static_cast<NxActorGroup>(p.b), p.flags);
    return 0;
}
