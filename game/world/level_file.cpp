#include "game/world/level_file.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/trace.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/state/game_state.h"
#include "game/world/level_file_images.h"
#include "game/world/level_file_tracks.h"
#include "game/presentation/materials.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"
#include "game/presentation/camera.h"
#include "game/presentation/nx_mesh_cache.h"
#include "platform/win32/windows.h"

char g_LevelHeader[kLevelHeaderSize];
uint32_t g_LevelStartTime = 0;

namespace {

// Shape groups are 0..31; the actor groups the game uses share that range.
constexpr unsigned kMaxGroup = 31;
// An object whose actors are several (a cloth) reads their records from its own record, and
// those carry no objects of their own; records nested deeper come from a damaged file, whose
// chain of nested reads would otherwise be as deep as the file is long.
constexpr int kMaxActorNesting = 4;
int g_ActorNesting = 0;
LevelLoadHook g_LevelLoadHook = nullptr;

using levelio::Image;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Shape descriptors of one actor record, owned here until the actor is made.
struct ShapeList {
    std::vector<std::unique_ptr<NxShapeDesc>> owned;
};

std::unique_ptr<NxShapeDesc> NewShapeDesc(int type)
{
    switch (type) {
    case NX_SHAPE_PLANE:
        return std::make_unique<NxPlaneShapeDesc>();
    case NX_SHAPE_SPHERE:
        return std::make_unique<NxSphereShapeDesc>();
    case NX_SHAPE_BOX:
        return std::make_unique<NxBoxShapeDesc>();
    case NX_SHAPE_CAPSULE:
        return std::make_unique<NxCapsuleShapeDesc>();
    case NX_SHAPE_CONVEX:
        return std::make_unique<NxConvexShapeDesc>();
    case NX_SHAPE_MESH:
        return std::make_unique<NxTriangleMeshShapeDesc>();
    default:
        return nullptr;
    }
}

std::unique_ptr<NxJointDesc> NewJointDesc(int type)
{
    switch (type) {
    case NX_JOINT_PRISMATIC:
        return std::make_unique<NxPrismaticJointDesc>();
    case NX_JOINT_REVOLUTE:
        return std::make_unique<NxRevoluteJointDesc>();
    case NX_JOINT_CYLINDRICAL:
        return std::make_unique<NxCylindricalJointDesc>();
    case NX_JOINT_SPHERICAL:
        return std::make_unique<NxSphericalJointDesc>();
    case NX_JOINT_POINT_ON_LINE:
        return std::make_unique<NxPointOnLineJointDesc>();
    case NX_JOINT_POINT_IN_PLANE:
        return std::make_unique<NxPointInPlaneJointDesc>();
    case NX_JOINT_DISTANCE:
        return std::make_unique<NxDistanceJointDesc>();
    case NX_JOINT_PULLEY:
        return std::make_unique<NxPulleyJointDesc>();
    case NX_JOINT_FIXED:
        return std::make_unique<NxFixedJointDesc>();
    default:
        return nullptr;
    }
}

// A damaged record: nothing after it can be found, so every later read must fail.
// Room for some sixteen million objects made after the level's own.
constexpr int32_t kMaxStoredObjectId = INT32_MAX - (1 << 24);

template <class T> T Damaged(FILE* file, const char* what, T result)
{
    Trace("Level file damaged: %s at byte %ld\n", what, std::ftell(file));
    levelio::Poison(file);
    return result;
}

HRESULT ReadShapeInto(FILE* file, NxActorDesc& desc, ShapeList& list)
{
    int32_t type;
    if (!levelio::ReadI32(file, type)) return E_FAIL;
    const size_t size = levelimage::ShapeImageSize(type);
    if (size == 0) return 0;  // a type without an image adds nothing
    Image<levelimage::kMaxShapeImage> image;
    if (!levelio::ReadBytes(file, image.bytes, size)) return E_FAIL;
    if (image.I32(0) != type)
        return Damaged(file, "shape type word contradicts its record", E_FAIL);
    std::unique_ptr<NxShapeDesc> shape = NewShapeDesc(type);
    if (!levelimage::ReadShapeImage(image, *shape))
        return Damaged(file, "shape with a non-finite number", E_FAIL);
    if (shape->group > kMaxGroup) return Damaged(file, "shape group above 31", E_FAIL);

    if (type == NX_SHAPE_CONVEX || type == NX_SHAPE_MESH) {
        char meshName[kLevelStringBuffer];
        if (FAILED(ReadString(file, meshName))) return E_FAIL;
        // The mesh word of the image is never used: the mesh comes from the name alone. A
        // shape whose mesh cannot be had is left out, as the physics would refuse it.
        if (type == NX_SHAPE_CONVEX) {
            auto& convex = static_cast<NxConvexShapeDesc&>(*shape);
            convex.meshData = g_ConvexMeshManager.FindOrLoadConvex(g_PhysicsSDK, meshName);
            if (!convex.meshData) return 0;
        } else {
            auto& mesh = static_cast<NxTriangleMeshShapeDesc&>(*shape);
            mesh.meshData = g_TriangleMeshManager.FindOrLoadTriangleMesh(g_PhysicsSDK, meshName);
            if (!mesh.meshData) return 0;
        }
    }
    desc.shapes.pushBack(shape.get());
    list.owned.push_back(std::move(shape));
    return 0;
}

// Reads one actor record. `made` is the actor (null when refused); false for a damaged record.
bool ReadActorRecord(FILE* file, NxActor*& made)
{
    made = nullptr;
    struct Nesting {
        Nesting() { ++g_ActorNesting; }
        ~Nesting() { --g_ActorNesting; }
    } nesting;
    if (g_ActorNesting > kMaxActorNesting)
        return Damaged(file, "actor records nested too deep", false);
    NxActorDesc desc;
    Image<levelimage::kActorImage> actorImage;
    if (!levelio::ReadBytes(file, actorImage.bytes, sizeof actorImage.bytes)) return false;
    bool hasObject = false;
    if (!levelimage::ReadActorImage(actorImage, desc, hasObject))
        return Damaged(file, "actor with a non-finite number", false);
    if (desc.group > kMaxGroup) return Damaged(file, "actor group above 31", false);

    NxBodyDesc body;
    uint8_t hasBody;
    if (!levelio::ReadU8(file, hasBody)) return false;
    if (hasBody) {
        Image<levelimage::kBodyImage> bodyImage;
        if (!levelio::ReadBytes(file, bodyImage.bytes, sizeof bodyImage.bytes)) return false;
        if (!levelimage::ReadBodyImage(bodyImage, body))
            return Damaged(file, "body with a non-finite number", false);
        desc.body = &body;
    } else {
        desc.body = nullptr;
    }

    int32_t shapeCount;
    if (!levelio::ReadI32(file, shapeCount)) return false;
    if (shapeCount < 0) return Damaged(file, "negative shape count", false);
    ShapeList shapes;
    for (int32_t i = 0; i < shapeCount; ++i)
        if (FAILED(ReadShapeInto(file, desc, shapes))) return false;

    desc.density = 0;
    desc.userData = nullptr;
    desc.name = nullptr;
    NxActor* actor = g_Scene ? g_Scene->createActor(desc) : nullptr;

    if (hasObject) {
        int32_t code;
        if (!levelio::ReadI32(file, code)) return false;
        // The object's data has no length: without an object to read it, the rest of the file
        // cannot be found.
        if (!actor) return Damaged(file, "object record on an actor the physics refused", false);
        actor->userData = nullptr;
        made = actor;
        CGrObject* object = CreateObjectByType(code, actor);
        if (!object) return Damaged(file, "object type the factory does not know", false);
        if (FAILED(object->Load(file)) || !levelio::Good(file))
            return Damaged(file, "object record", false);
        return true;
    }
    made = actor;
    return true;
}

bool ReadJointRecord(FILE* file)
{
    int32_t ids[2];
    if (!levelio::ReadI32(file, ids[0]) || !levelio::ReadI32(file, ids[1])) return false;
    if (ids[0] == 0 && ids[1] == 0) return true;  // the record ends here and makes nothing
    NxActor* actors[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i)
        if (ids[i] != 0) actors[i] = FindActorByObjectId(ids[i]);

    int32_t type;
    if (!levelio::ReadI32(file, type)) return false;
    const size_t size = levelimage::JointImageSize(type);
    if (size == 0) return true;  // D6 and unknown kinds store nothing more and make no joint
    Image<levelimage::kMaxJointImage> image;
    if (!levelio::ReadBytes(file, image.bytes, size)) return false;
    if (image.I32(0) != type) return Damaged(file, "joint type word contradicts its record", false);
    std::unique_ptr<NxJointDesc> desc = NewJointDesc(type);
    if (!levelimage::ReadJointImage(image, *desc))
        return Damaged(file, "joint with a non-finite number", false);
    desc->actor[0] = actors[0];
    desc->actor[1] = actors[1];
    desc->userData = nullptr;
    desc->name = nullptr;
    if (g_Scene) g_Scene->createJoint(*desc);  // a joint the scene refuses is silently missing
    return true;
}

std::u16string LevelPath(const char* fileName)
{
    std::u16string path = g_GameFolder;
    if (!path.empty()) path += u'\\';
    path += u"Data\\Levels\\";
    const int n = MultiByteToWideChar(CP_ACP, 0, fileName, -1, nullptr, 0);
    if (n > 0) {
        std::u16string name(size_t(n), u'\0');
        MultiByteToWideChar(CP_ACP, 0, fileName, -1, name.data(), n);
        name.resize(size_t(n - 1));
        path += name;
    }
    return path;
}

// Everything after the header and gravity; false when the file turned out damaged.
bool ReadLevelBody(FILE* file)
{
    g_MaterialManager.Load("Data/Materials/materials.xml");
    g_Camera.SetDefaults();

    int32_t remaining;
    if (!levelio::ReadI32(file, remaining)) return false;
    if (remaining < 0) return Damaged(file, "negative actor count", false);
    while (remaining > 0) {
        --remaining;
        NxActor* actor;
        if (!ReadActorRecord(file, actor)) return false;
        // An object carried by several actors has read the records of the others itself.
        if (actor)
            if (CGrObject* object = CGrObject::FromUserData(actor->userData))
                if (object->m_ExtraActors.size() >= 2)
                    remaining -= int32_t(object->m_ExtraActors.size()) - 1;
    }

    int32_t lastId, joints;
    if (!levelio::ReadI32(file, lastId) || !levelio::ReadI32(file, joints)) return false;
    if (joints < 0) return Damaged(file, "negative joint count", false);
    // A counter that leaves no room for the objects the level goes on to make is damage.
    if (lastId < 0 || lastId > kMaxStoredObjectId) return Damaged(file, "object id counter", false);
    g_LastObjectId = lastId;
    for (int32_t i = 0; i < joints; ++i)
        if (!ReadJointRecord(file)) return false;

    // A level without track sections (or with damaged ones) still loads.
    ReadTrackSections(file);
    return true;
}

}  // namespace

HRESULT ReadShape(FILE* file, NxActorDesc& desc)
{
    // The descriptor outlives this call: it belongs to the caller's actor descriptor.
    ShapeList list;
    HRESULT hr = ReadShapeInto(file, desc, list);
    for (auto& shape : list.owned) shape.release();
    return hr;
}

NxActor* ReadActor(FILE* file)
{
    NxActor* actor = nullptr;
    if (!ReadActorRecord(file, actor)) return nullptr;
    return actor;
}

HRESULT ReadJoint(FILE* file)
{
    long at = std::ftell(file);
    int32_t ids[2];
    if (!levelio::ReadI32(file, ids[0]) || !levelio::ReadI32(file, ids[1])) return E_FAIL;
    if (ids[0] == 0 && ids[1] == 0) return E_FAIL;
    std::fseek(file, at, SEEK_SET);
    return ReadJointRecord(file) ? 0 : E_FAIL;
}

void SetLevelLoadHook(LevelLoadHook hook) { g_LevelLoadHook = hook; }

HRESULT LoadLevel(const char* fileName)
{
    if (!fileName) return E_FAIL;
    std::unique_ptr<FILE, FileCloser> file(_wfopen(LevelPath(fileName).c_str(), u"rb"));
    if (!file) return E_FAIL;
    FILE* f = file.get();

    if (g_LevelLoadHook) g_LevelLoadHook();
    ClearGameFlags(GF_TRANSITION);
    SetGameFlags(GF_BUSY);

    bool ok = levelio::ReadBytes(f, g_LevelHeader, kLevelHeaderSize);
    g_LevelHeader[kLevelHeaderSize - 1] = '\0';
    NxVec3 gravity(0, -9.8f, 0);
    if (ok)
        ok = levelio::ReadF32(f, gravity.x) && levelio::ReadF32(f, gravity.y) &&
             levelio::ReadF32(f, gravity.z);
    if (ok && !gravity.isFinite()) ok = Damaged(f, "gravity", false);
    if (!ok) gravity.set(0, -9.8f, 0);
    // A fresh scene even for a damaged file, so a failed level leaves an empty scene.
    CreateScene(gravity.x, gravity.y, gravity.z);

    if (ok) ok = ReadLevelBody(f);
    file.reset();

    if (!ok) {
        // Nothing half made stays: no actor whose object record broke off, no joint to it.
        ClearLevel();
        ClearGameFlags(GF_BUSY);
        return E_FAIL;
    }
    WakeUpAllActors();
    ClearGameFlags(GF_BUSY);
    g_LevelStartTime = g_Now;
    return 0;
}

void ClearLevel()
{
    g_LoadedObjects.clear();
    if (g_Scene) {
        const NxU32 count = g_Scene->getNbActors();
        std::vector<NxActor*> actors(g_Scene->getActors(), g_Scene->getActors() + count);
        // Objects first, while every actor that carries them still exists: an object carried
        // by several actors (a cloth) clears their user data as it goes.
        for (NxActor* actor : actors) {
            CGrObject* object = CGrObject::FromUserData(actor->userData);
            if (object && object->m_Actor == actor) {
                actor->userData = nullptr;
                delete object;
            }
        }
        for (NxActor* actor : actors) ReleaseActor(actor);
    }
    g_ObjectsByName.clear();
    // Commands still queued name actors that are gone.
    g_CommandQueue.ClearAll();
}

void WriteLevelHeader(FILE* file, const NxVec3& gravity)
{
    levelio::WriteBytes(file, kLevelHeaderText, kLevelHeaderSize);
    levelio::WriteF32(file, gravity.x);
    levelio::WriteF32(file, gravity.y);
    levelio::WriteF32(file, gravity.z);
}

void WriteShapes(FILE* file, NxShape* shape)
{
    if (!shape) return;
    const int type = shape->getType();
    std::unique_ptr<NxShapeDesc> desc = NewShapeDesc(type);
    levelio::WriteI32(file, type);
    if (!desc) return;
    switch (type) {
    case NX_SHAPE_PLANE:
        shape->isPlane()->saveToDesc(static_cast<NxPlaneShapeDesc&>(*desc));
        break;
    case NX_SHAPE_SPHERE:
        shape->isSphere()->saveToDesc(static_cast<NxSphereShapeDesc&>(*desc));
        break;
    case NX_SHAPE_BOX:
        shape->isBox()->saveToDesc(static_cast<NxBoxShapeDesc&>(*desc));
        break;
    case NX_SHAPE_CAPSULE:
        shape->isCapsule()->saveToDesc(static_cast<NxCapsuleShapeDesc&>(*desc));
        break;
    case NX_SHAPE_CONVEX:
        shape->isConvexMesh()->saveToDesc(static_cast<NxConvexShapeDesc&>(*desc));
        break;
    case NX_SHAPE_MESH:
        shape->isTriangleMesh()->saveToDesc(static_cast<NxTriangleMeshShapeDesc&>(*desc));
        break;
    }
    Image<levelimage::kMaxShapeImage> image;
    levelimage::WriteShapeImage(*desc, image);
    levelio::WriteBytes(file, image.bytes, levelimage::ShapeImageSize(type));
    if (type == NX_SHAPE_CONVEX)
        WriteString(g_ConvexMeshManager.GetName(static_cast<NxConvexShapeDesc&>(*desc).meshData),
                    file);
    else if (type == NX_SHAPE_MESH)
        WriteString(
            g_TriangleMeshManager.GetName(static_cast<NxTriangleMeshShapeDesc&>(*desc).meshData),
            file);
}

HRESULT WriteActor(FILE* file, NxActor* actor)
{
    if (!actor) return E_FAIL;
    NxActorDesc desc;
    actor->saveToDesc(desc);
    CGrObject* object = CGrObject::FromUserData(actor->userData);
    const bool hasObject = object && object->m_Actor == actor;

    Image<levelimage::kActorImage> actorImage;
    levelimage::WriteActorImage(desc, hasObject, actorImage);
    levelio::WriteBytes(file, actorImage.bytes, sizeof actorImage.bytes);

    NxBodyDesc body;
    const bool hasBody = actor->saveBodyToDesc(body);
    levelio::WriteU8(file, hasBody ? 1 : 0);
    if (hasBody) {
        Image<levelimage::kBodyImage> bodyImage;
        levelimage::WriteBodyImage(body, bodyImage);
        levelio::WriteBytes(file, bodyImage.bytes, sizeof bodyImage.bytes);
    }

    const NxU32 shapes = actor->getNbShapes();
    levelio::WriteI32(file, int32_t(shapes));
    for (NxU32 i = 0; i < shapes; ++i) WriteShapes(file, actor->getShapes()[i]);

    if (hasObject) object->Save(file);  // begins with the type code
    return 0;
}

void WriteJoint(FILE* file, int32_t firstId, int32_t secondId, const NxJointDesc& desc)
{
    levelio::WriteI32(file, firstId);
    levelio::WriteI32(file, secondId);
    if (firstId == 0 && secondId == 0) return;
    const int type = desc.getType();
    levelio::WriteI32(file, type);
    const size_t size = levelimage::JointImageSize(type);
    if (size == 0) return;
    Image<levelimage::kMaxJointImage> image;
    levelimage::WriteJointImage(desc, image);
    levelio::WriteBytes(file, image.bytes, size);
}
