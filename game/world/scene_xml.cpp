/*
 * Builds actors, game objects and joints from XML scene files. LoadSceneXml takes a document from
 * the cache and gives its root to LoadSceneNode, which acts on each child by its element name and
 * walks into names it does not know. Objects go to LoadObjectXml, and included files come back to
 * LoadSceneXml with the same position and orientation. Joints and spring-dampers find their ends
 * by name in g_ObjectsByName, so an object must stand in the file before whatever refers to it.
 * The file chain and the counters are shared by nested calls, so only one load may run at a time.
 */
#include "game/world/scene_xml.h"

#include "engine/core/xml_util.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <strings.h>

#include "engine/core/trace.h"
#include "game/world/game_object.h"
#include "game/presentation/materials.h"
#include "game/state/named_constants.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "game/state/xml_cache.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/nx_mesh_cache.h"
#include "game/presentation/skin_mesh.h"

// RotateObjects, MoveObjects and FixedJointAll work on this list rather than on the list of the
// current walk, so they also reach actors loaded by earlier files.
std::vector<NxActor*> g_LoadedObjects;
// Plain pointers that own nothing; ForgetSceneActor must run before an actor is released. A name
// used twice leads to the later object.
std::unordered_map<std::string, NxActor*> g_ObjectsByName;

namespace {

// Must stay equal to OT_CLOTH in object_types.h.
constexpr int kClothType = 20;
// Scene files may include each other; a chain deeper than this is taken for a cycle that the
// path text does not show (the same file under two spellings).
constexpr size_t kMaxFileDepth = 16;
// Files one outermost load may walk in all. The chain alone does not bound the work: a file
// that includes itself under many spellings branches at every level of the chain.
constexpr size_t kMaxFilesPerLoad = 256;
// Element nesting the walk follows; deeper elements are left alone.
constexpr int kMaxWalkDepth = 64;

// The files being walked, outermost first.
std::vector<std::string> g_FileChain;
// Reset by LoadSceneXml when the chain is empty, so it counts over one outermost load with all its
// includes.
size_t g_FilesThisLoad = 0;
// Not reset for an included file: the nesting of the including file and of the included one add up
// against kMaxWalkDepth.
int g_WalkDepth = 0;
// Never reset, so numbers do not repeat from one level to the next.
int g_JointNumber = 0;

// The fallback stands in only for a missing attribute; an attribute that is present but empty
// comes back as empty text. The text belongs to the element.
const char* TextAttribute(const TiXmlElement* e, const char* name, const char* fallback)
{
    const char* v = e->Attribute(name);
    return v ? v : fallback;
}

NxVec3 Vec3Attribute(const TiXmlElement* e, const char* name, const NxVec3& fallback)
{
    // Starts as the fallback, so a component that ParseVec3 does not write keeps its default.
    float v[3] = {fallback.x, fallback.y, fallback.z};
    ParseVec3(e->Attribute(name), v);
    return NxVec3(v[0], v[1], v[2]);
}

// Null for an unknown name, which a joint takes as the world and a spring-damper places at the
// origin.
NxActor* FindNamedActor(const char* name)
{
    auto found = g_ObjectsByName.find(name);
    return found == g_ObjectsByName.end() ? nullptr : found->second;
}

// "x y z w", w = 1 when missing, as the rows of the rotation matrix.
NxMat33 RotationAttribute(const TiXmlElement* e)
{
    NxMat33 m;
    const char* text = e->Attribute("rotation");
    if (!text) return m;
    // Numbers that sscanf does not find keep these defaults, so "0 0 0" is no rotation at all.
    float x = 0, y = 0, z = 0, w = 1;
    std::sscanf(text, "%f %f %f %f", &x, &y, &z, &w);
    // The four numbers are used as given and must have unit length to yield a rotation. "0 0.7071
    // 0 0.7071", a quarter turn about y, gives the rows (0, 0, 1), (0, 1, 0) and (-1, 0, 0), so
    // local z ends up along x.
    m.setRow(0, NxVec3(1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w, 2 * x * z + 2 * y * w));
    m.setRow(1, NxVec3(2 * x * y + 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w));
    m.setRow(2, NxVec3(2 * x * z - 2 * y * w, 2 * y * z + 2 * x * w, 1 - 2 * x * x - 2 * y * y));
    return m;
}

// One shape element; null for the kinds that make no shape.
std::unique_ptr<NxShapeDesc> ShapeFromXml(const TiXmlElement* e)
{
    std::unique_ptr<NxShapeDesc> shape;
    if (XmlNameIs(e, "plane")) {
        auto p = std::make_unique<NxPlaneShapeDesc>();
        // Without attributes this is a floor facing up at height 1, since distance is measured
        // along the normal.
        p->normal.set(XmlFloatAttribute(e, "nx", 0), XmlFloatAttribute(e, "ny", 1),
                      XmlFloatAttribute(e, "nz", 0));
        p->d = XmlFloatAttribute(e, "distance", 1);
        shape = std::move(p);
    } else if (XmlNameIs(e, "box")) {
        auto b = std::make_unique<NxBoxShapeDesc>();
        // The file gives full edge lengths but the SDK wants half of them: "4 2 1" becomes (2, 1,
        // 0.5), and the default is a cube with edges of 2.
        b->dimensions = Vec3Attribute(e, "dimensions", NxVec3(2, 2, 2)) * 0.5f;
        shape = std::move(b);
    } else if (XmlNameIs(e, "sphere")) {
        auto s = std::make_unique<NxSphereShapeDesc>();
        s->radius = XmlFloatAttribute(e, "radius", 1);
        shape = std::move(s);
    } else if (XmlNameIs(e, "capsule")) {
        auto c = std::make_unique<NxCapsuleShapeDesc>();
        c->radius = XmlFloatAttribute(e, "radius", 1);
        // The SDK's height is the distance between the centres of the two end caps, so the
        // defaults make a capsule 3 long: 1 plus twice the radius.
        c->height = XmlFloatAttribute(e, "height", 1);
        shape = std::move(c);
    } else if (XmlNameIs(e, "convex")) {
        auto c = std::make_unique<NxConvexShapeDesc>();
        // The mesh stays with the manager and can be shared between shapes; the descriptor only
        // points to it.
        c->meshData = g_ConvexMeshManager.FindOrLoadConvex(g_PhysicsSDK, e->Attribute("data"));
        if (!c->meshData) {
            // A shape without its mesh would only make the physics refuse the whole actor.
            Trace("Scene XML: convex \"%s\" has no mesh; left out\n", TextAttribute(e, "data", ""));
            return nullptr;
        }
        shape = std::move(c);
    } else {
        return nullptr;  // "pmap" and anything else
    }
    // From here on the handling is the same for each kind. The pose is relative to the actor,
    // whose own pose comes from the load's position and orientation.
    shape->localPose.M = RotationAttribute(e);
    shape->localPose.t = Vec3Attribute(e, "translation", NxVec3(0, 0, 0));
    // One such shape is enough for CreateActorFromXml to make the whole actor static.
    if (XmlIntAttribute(e, "trigger", 0) != 0) shape->shapeFlags |= NX_TRIGGER_ENABLE;
    return shape;
}

// A model of the model cache, loaded for the game's device.
CSkinMesh* FindModel(const char* name)
{
    if (!name) return nullptr;
    // Without a renderer the model is asked for with a null device.
    return g_SkinMeshManager.Get(name, g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr);
}

void GiveMaterial(NxActor* actor, NxMaterialIndex index, float density)
{
    // A total mass of 0 tells the SDK to work the mass out from the density: a 2 x 2 x 2 box at
    // density 10 gets a mass of 80. This replaces the mass the actor was created with.
    actor->updateMassFromShapes(density, 0);
    const NxU32 n = actor->getNbShapes();
    for (NxU32 i = n; i-- > 0;) actor->getShapes()[i]->setMaterial(index);
}

// Counts in the constructor and destructor, so the depth is restored however LoadSceneNode is
// left.
struct WalkDepth {
    WalkDepth() { ++g_WalkDepth; }
    ~WalkDepth() { --g_WalkDepth; }
};

}  // namespace

int NextJointNumber() { return ++g_JointNumber; }

// ReleaseActor calls this for each actor it releases. The pointer is only compared, never
// followed.
void ForgetSceneActor(NxActor* actor)
{
    if (!actor) return;
    g_LoadedObjects.erase(std::remove(g_LoadedObjects.begin(), g_LoadedObjects.end(), actor),
                          g_LoadedObjects.end());
    // The search goes on after a match, because one actor can be entered under more than one name.
    for (auto it = g_ObjectsByName.begin(); it != g_ObjectsByName.end();)
        it = it->second == actor ? g_ObjectsByName.erase(it) : std::next(it);
}

void LoadSceneXml(const char* path, const NxVec3& position, const NxMat33& orientation,
                  std::vector<NxActor*>& actors)
{
    if (!path) return;
    // An empty chain means this is the outermost call, so the count of files starts again.
    if (g_FileChain.empty()) g_FilesThisLoad = 0;
    // Only files still open are compared. If A includes B and B includes A, the chain holds both
    // and the inner A is skipped; if A includes B twice in a row, both load, since B has left the
    // chain in between.
    if (std::find(g_FileChain.begin(), g_FileChain.end(), path) != g_FileChain.end() ||
        g_FileChain.size() >= kMaxFileDepth || g_FilesThisLoad >= kMaxFilesPerLoad) {
        Trace("Scene XML: %s is already being loaded (or files nest too deep); skipped\n", path);
        return;
    }
    // Counted before the lookup, so a file the cache cannot supply uses up part of the limit as
    // well.
    ++g_FilesThisLoad;
    TiXmlDocument* document = g_XMLCache.Get(path);
    if (!document) return;
    // The walk starts at the first node, which must be the root element.
    TiXmlNode* first = document->FirstChild();
    // A declaration or comment in front of the root is itself the first node and gives null here,
    // and the file then loads nothing.
    TiXmlElement* root = first ? first->ToElement() : nullptr;
    if (!root) return;
    // Pushed only after the last early return, so each push is matched by the pop below.
    g_FileChain.emplace_back(path);
    LoadSceneNode(root, position, orientation, actors);
    g_FileChain.pop_back();
}

void LoadSceneNode(TiXmlElement* element, const NxVec3& position, const NxMat33& orientation,
                   std::vector<NxActor*>& actors)
{
    if (!element || g_WalkDepth >= kMaxWalkDepth) return;
    WalkDepth depth;
    // Reached only when the element handed in is itself an object, such as a document's root; the
    // loop below catches objects among the children before it would recurse into them.
    if (XmlNameIs(element, "Object")) {
        std::vector<NxActor*> fresh;
        LoadObjectXml(element, position, orientation, fresh);
        actors.insert(actors.end(), fresh.begin(), fresh.end());
    }
    for (TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        // The order in the file matters, because each element acts at once on what has been loaded
        // up to that point.
        if (XmlNameIs(child, "Object")) {
            LoadObjectXml(child, position, orientation, actors);
        } else if (XmlNameIs(child, "Joint")) {
            // Only the position goes along: a joint's anchor moves with the scene, but neither
            // anchor nor axis is turned by the orientation.
            CreateJointFromXml(child, position);
        } else if (XmlNameIs(child, "File")) {
            if (const char* name = child->Attribute("name"))
                LoadSceneXml(name, position, orientation, actors);
        } else if (XmlNameIs(child, "RotateObjects")) {
            // Works on a copy, so the loop does not depend on the shared list staying unchanged.
            for (NxActor* actor : std::vector<NxActor*>(g_LoadedObjects))
                ApplyRotateXml(child, actor);
        } else if (XmlNameIs(child, "MoveObjects")) {
            for (NxActor* actor : std::vector<NxActor*>(g_LoadedObjects))
                ApplyMoveXml(child, actor);
        } else if (XmlNameIs(child, "FixedJointAll")) {
            const std::vector<NxActor*> loaded = g_LoadedObjects;
            // Links neighbours into a chain, so four actors get three joints: 0-1, 1-2 and 2-3.
            // Writing i + 1 < size rather than i < size - 1 keeps an empty list from wrapping
            // round to a huge count.
            for (size_t i = 0; i + 1 < loaded.size(); ++i) {
                const float anchor[3] = {0, 0, 0}, axis[3] = {0, 1, 0};
                NxJoint* joint = CreateJoint(NX_JOINT_FIXED, loaded[i], loaded[i + 1], anchor, axis,
                                             0, 0, 0.0, 0.0, 0, nullptr);
                if (joint) joint->setBreakable(30, 30);
            }
        } else if (XmlNameIs(child, "SpringDamperEffector")) {
            CreateSpringDamperFromXml(child);
        } else if (XmlNameIs(child, "mesh")) {
            // Every object of the walk's list so far, earlier walks' too when the list is shared.
            CSkinMesh* model = FindModel(TextAttribute(child, "name", "None"));
            for (NxActor* actor : std::vector<NxActor*>(actors))
                if (CGrObject* object = CGrObject::FromUserData(actor->userData))
                    object->SetMesh(model);
        } else {
            // An unknown element counts as a mere container: its children are read with the same
            // position and orientation.
            LoadSceneNode(child, position, orientation, actors);
        }
    }
}

// Children are handled in file order and share the locals below. Each Shapes element makes an
// actor and an object of its own, and object then means the latest one, so a mesh or Extra element
// applies to the Shapes before it. An Extra in front of the first Shapes has no object to go to
// and is ignored.
void LoadObjectXml(TiXmlElement* element, const NxVec3& position, const NxMat33& orientation,
                   std::vector<NxActor*>& actors)
{
    if (!element) return;
    const char* type = TextAttribute(element, "type", "None");
    const char* name = TextAttribute(element, "name", "Object");
    CGrObject* object = nullptr;
    CMaterial* material = nullptr;
    NxMaterialIndex index = 0;
    float density = 10;
    CSkinMesh* model = nullptr;
    // The actors made by this element. They reach the caller's list only at the end, so a cloth
    // can still exchange its actor.
    std::vector<NxActor*> own;

    for (TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (XmlNameIs(child, "material")) {
            // An unknown name keeps the values held so far, at first index 0 and density 10, and
            // these are still applied to the actors already made.
            if (CMaterial* found = g_MaterialManager.Find(child->Attribute("name"))) {
                material = found;
                index = found->m_PhysicsIndex;
                density = found->m_Density;
            }
            for (NxActor* actor : own) GiveMaterial(actor, index, density);
        } else if (XmlNameIs(child, "Shapes")) {
            // The index of a material that stood earlier goes in directly. The actor starts with
            // density 2, which GiveMaterial replaces when a material element follows.
            NxActor* actor = CreateActorFromXml(child, position, orientation, index, 2.0f);
            if (!actor) {
                // A refused actor joins no list: everything after would reach for it.
                Trace("Scene XML: object %s: the physics refused its shapes\n", name);
                continue;
            }
            object = CreateObject(type, actor);
            own.push_back(actor);
            // A model named before the shapes waited for an object to exist.
            if (object && model) object->SetMesh(model);
        } else if (XmlNameIs(child, "SkinMesh") || XmlNameIs(child, "mesh")) {
            model = FindModel(child->Attribute("name"));
            CFrameNode* frame = nullptr;
            if (model)
                if (const char* frameName = child->Attribute("frameNode"))
                    frame = model->m_Root.Find(frameName);
            if (object) {
                object->SetMesh(model);
                object->SetFrameNode(frame);
            }
        } else if (XmlNameIs(child, "Extra")) {
            if (object) object->ReadXml(child);
        } else if (XmlNameIs(child, "Cloth")) {
            // Only a cloth builds its own actors from this element; on any other object the
            // release below would orphan the object on a dead actor.
            // A grid is built once: a second element would orphan the particles of the first.
            if (!object || object->m_Type != kClothType || !object->m_Actor ||
                !object->m_ExtraActors.empty())
                continue;
            NxActor* old = object->m_Actor;
            // Must run while the old actor still exists, as the world matrix cannot be taken from
            // it after the release below.
            object->UpdateWorldMatrix();
            // ReleaseActor deletes the object whose main actor it is given. Cutting the link first
            // lets the cloth survive the loss of its placeholder.
            old->userData = nullptr;
            // The released actor must not reach the name map or the caller's list at the end.
            own.erase(std::remove(own.begin(), own.end(), old), own.end());
            ReleaseActor(old);
            // Cleared so that the test after ReadXml tells whether the cloth has set up an actor
            // of its own.
            object->m_Actor = nullptr;
            object->ReadXml(child);
            if (!object->m_Actor) {
                // No grid, so no actor owns the cloth: nothing would ever delete it, and as a
                // member of the brick family it would keep the level from being cleared.
                Trace("Scene XML: object %s: the cloth built no grid\n", name);
                delete object;
                object = nullptr;
                continue;
            }
            if (material) object->SetMaterial(material);
            // The cloth's own actors take the place of the one removed, so the name and the
            // caller's list lead to them.
            object->CopyChildrenReversed(own);
        }
    }
    // Done after the last child, so the object gets its material wherever the material element
    // stood.
    if (object && material) object->SetMaterial(material);
    // Only the first actor can be found by the name; further ones from the same element are
    // reachable through the lists alone. Elements without a name share "Object", and the last one
    // wins.
    if (!own.empty()) g_ObjectsByName[name] = own.front();
    actors.insert(actors.end(), own.begin(), own.end());
}

// Returns null without a scene or when the SDK refuses the description; the caller must then keep
// the result out of its lists.
NxActor* CreateActorFromXml(TiXmlElement* shapes, const NxVec3& position,
                            const NxMat33& orientation, NxMaterialIndex materialIndex,
                            float density)
{
    if (!shapes || !g_Scene) return nullptr;
    NxActorDesc desc;
    desc.globalPose = NxMat34(orientation, position);
    // The actor description holds bare pointers to the shapes, so this list has to keep them alive
    // until createActor has returned.
    std::vector<std::unique_ptr<NxShapeDesc>> owned;
    bool trigger = false;
    for (TiXmlElement* e = shapes->FirstChildElement(); e; e = e->NextSiblingElement()) {
        std::unique_ptr<NxShapeDesc> shape = ShapeFromXml(e);
        if (!shape) continue;
        shape->materialIndex = materialIndex;
        if (shape->shapeFlags & NX_TRIGGER_ENABLE) trigger = true;
        desc.shapes.pushBack(shape.get());
        owned.push_back(std::move(shape));
    }
    NxBodyDesc body;
    // The decision is for the whole actor: one trigger among five shapes leaves all five static.
    // Without a trigger the SDK derives the mass from the density.
    if (trigger) {
        desc.body = nullptr;  // a trigger makes the actor static
        desc.density = 0;
    } else {
        desc.body = &body;
        desc.density = density;
    }
    NxActor* actor = g_Scene->createActor(desc);
    if (!actor) return nullptr;
    if (XmlIntAttribute(shapes, "rotfrozen", 0) != 0) {
        actor->raiseBodyFlag(NX_BF_FROZEN_ROT);
        actor->setAngularDamping(0.5f);
    }
    if (XmlIntAttribute(shapes, "disableGravity", 0) != 0)
        actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    return actor;
}

NxJoint* CreateJointFromXml(TiXmlElement* element, const NxVec3& position)
{
    if (!element) return nullptr;
    NxActor* first = FindNamedActor(TextAttribute(element, "object1", "object1"));
    NxActor* second = FindNamedActor(TextAttribute(element, "object2", "object2"));
    const char* type = TextAttribute(element, "type", "NONE");
    // The anchor is written relative to the scene: "0 2 0" in a scene loaded at (10, 0, 0) becomes
    // (10, 2, 0). The axis is a direction and is not shifted.
    const NxVec3 anchor = Vec3Attribute(element, "anchor", NxVec3(0, 0, 0)) + position;
    const NxVec3 axis = Vec3Attribute(element, "axis", NxVec3(0, 1, 0));
    // Without these attributes the limits are the largest float, so in practice the joint does not
    // break.
    const float breakForce = XmlFloatAttribute(element, "breakForce", NX_MAX_REAL);
    const float breakTorque = XmlFloatAttribute(element, "breakTorque", NX_MAX_REAL);
    const int motor = XmlIntAttribute(element, "motor", 0);
    int freeSpin = 0;
    float maxForce = 0, velTarget = 0;
    // The motor's attributes count only when motor is non-zero; otherwise they stay 0 even if the
    // file gives them.
    if (motor) {
        freeSpin = XmlIntAttribute(element, "freeSpin", 0);
        maxForce = XmlFloatAttribute(element, "maxForce", 0);
        velTarget = XmlFloatAttribute(element, "velTarget", 0);
    }
    const int spring = XmlIntAttribute(element, "spring", 0);
    float springValues[3] = {0, 0, 0};
    if (spring) {
        // The order matters: CreateJoint reads the three as spring, damper and target value.
        springValues[0] = XmlFloatAttribute(element, "springValue", 0);
        springValues[1] = XmlFloatAttribute(element, "damperValue", 0);
        springValues[2] = XmlFloatAttribute(element, "targetValue", 0);
    }
    const int collision = XmlIntAttribute(element, "collision", 0);

    // The type's name is looked up in the named constants. A name that is unknown or not a joint
    // type makes no joint, and null is returned.
    NxJoint* joint = CreateJointByName(type, first, second, anchor.get(), axis.get(), motor,
                                       freeSpin, double(maxForce), double(velTarget), collision,
                                       spring ? springValues : nullptr);
    if (joint) {
        joint->setBreakable(breakForce, breakTorque);
        char jointName[300];
        std::snprintf(jointName, sizeof jointName, "%s%d", type, NextJointNumber());
        joint->setName(jointName);
    }
    return joint;
}

void CreateSpringDamperFromXml(TiXmlElement* element)
{
    if (!element || !g_Scene) return;
    NxActor* first = FindNamedActor(TextAttribute(element, "object1", "object1"));
    NxActor* second = FindNamedActor(TextAttribute(element, "object2", "object2"));
    NxSpringAndDamperEffectorDesc desc;
    desc.body1 = first;
    desc.body2 = second;
    // An end without an actor is placed at the world's origin, and the length below is measured
    // from there.
    desc.pos1 = first ? first->getCMassGlobalPosition() : NxVec3(0, 0, 0);
    desc.pos2 = second ? second->getCMassGlobalPosition() : NxVec3(0, 0, 0);
    // The distance at load time is the length at rest, so the spring starts without force. Objects
    // must therefore stand in their final places before this element is read.
    const float d = desc.pos1.distance(desc.pos2);
    desc.springMaxCompressForce = XmlFloatAttribute(element, "springMaxCompressForce", 0);
    // The file gives the saturation distances as fractions of that length: 0.5 with the bodies 4
    // apart means 2 units.
    desc.springDistCompressSaturate =
        XmlFloatAttribute(element, "springDistCompressSaturate", 0) * d;
    desc.springMaxStretchForce = XmlFloatAttribute(element, "springMaxStretchForce", 0);
    desc.springDistStretchSaturate = XmlFloatAttribute(element, "springDistStretchSaturate", 0) * d;
    desc.springDistRelaxed = d;
    desc.damperMaxCompressForce = XmlFloatAttribute(element, "damperMaxCompressForce", 0);
    desc.damperVelCompressSaturate = XmlFloatAttribute(element, "damperVelCompressSaturate", 0);
    desc.damperMaxStretchForce = XmlFloatAttribute(element, "damperMaxStretchForce", 0);
    desc.damperVelStretchSaturate = XmlFloatAttribute(element, "damperVelStretchSaturate", 0);
    g_Scene->createSpringAndDamperEffector(desc);
}

void ApplyRotateXml(TiXmlElement* element, NxActor* actor)
{
    if (!element || !actor ||
        !(XmlNameIs(element, "Rotate") || XmlNameIs(element, "RotateObjects")))
        return;
    // "x" and "z" are read but turn nothing.
    const float y = XmlFloatAttribute(element, "y", 0);
    if (y != 0) {
        // The angle is in radians and the three vectors are the matrix's rows. At y = 1.5708 the
        // actor's x axis turns to (0, 0, -1).
        NxMat33 turn(NxVec3(std::cos(y), 0, std::sin(y)), NxVec3(0, 1, 0),
                     NxVec3(-std::sin(y), 0, std::cos(y)));
        // Multiplying on the right turns the actor about its own y axis, and its position stays as
        // it is.
        actor->setGlobalOrientation(actor->getGlobalOrientation() * turn);
    }
}

void ApplyMoveXml(TiXmlElement* element, NxActor* actor)
{
    if (!element || !actor || !(XmlNameIs(element, "Move") || XmlNameIs(element, "MoveObjects")))
        return;
    const NxVec3 by(XmlFloatAttribute(element, "x", 0), XmlFloatAttribute(element, "y", 0),
                    XmlFloatAttribute(element, "z", 0));
    // The offset is in world axes and adds up when several elements apply. The actor is moved at
    // once and not through the command queue, so this must not run while a physics step is under
    // way.
    if (!by.isZero()) actor->setGlobalPosition(actor->getGlobalPosition() + by);
}
