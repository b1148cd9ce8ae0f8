/*
 * Builds a physics scene from an XML blueprint and writes the current scene out as a level file.
 * Building makes the scene, spawns scene files into it and collects tracks and targets in a
 * LevelBlueprint; the actors themselves live only in the global scene. Writing then takes actors
 * and joints from that scene and gravity, tracks and targets from the blueprint, so the scene must
 * still be the one the blueprint was built into. Object ids tie the parts together: joints and
 * target items name their objects by id.
 */
#include "game/world/level_file_writer.h"

#include "engine/core/xml_util.h"

#include <tinyxml.h>

#include <algorithm>
#include <memory>
#include <strings.h>

#include "engine/core/parsing.h"
#include "engine/core/trace.h"
#include "game/world/game_object.h"
#include "game/world/level_file.h"
#include "game/presentation/materials.h"
#include "game/state/named_constants.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"
#include "game/state/xml_cache.h"

namespace {

// The fallback fills the array before parsing, so a component that ParseVec3 leaves alone keeps
// its fallback value.
NxVec3 Vec3Attribute(const TiXmlElement* e, const char* name, const NxVec3& fallback)
{
    float v[3] = {fallback.x, fallback.y, fallback.z};
    ParseVec3(e->Attribute(name), v);
    return NxVec3(v[0], v[1], v[2]);
}

// Gives 0 for a null actor and for one whose user data leads to no object. GetId is asked about
// this particular actor because one object may be carried by several.
int32_t ObjectIdOf(NxActor* actor)
{
    if (!actor) return 0;
    CGrObject* object = CGrObject::FromUserData(actor->userData);
    return object ? object->GetId(actor) : 0;
}

// Each joint kind saves only into its own descriptor type, hence one case per kind. The caller
// owns the result and holds it by the base type; null tells WriteLevelFile to leave the joint out.
std::unique_ptr<NxJointDesc> SaveJoint(NxJoint& joint)
{
    switch (joint.getType()) {
    case NX_JOINT_PRISMATIC: {
        auto d = std::make_unique<NxPrismaticJointDesc>();
        joint.isPrismaticJoint()->saveToDesc(*d);
        return d;
    }
    case NX_JOINT_REVOLUTE: {
        auto d = std::make_unique<NxRevoluteJointDesc>();
        joint.isRevoluteJoint()->saveToDesc(*d);
        return d;
    }
    case NX_JOINT_CYLINDRICAL: {
        auto d = std::make_unique<NxCylindricalJointDesc>();
        joint.isCylindricalJoint()->saveToDesc(*d);
        return d;
    }
    case NX_JOINT_SPHERICAL: {
        auto d = std::make_unique<NxSphericalJointDesc>();
        joint.isSphericalJoint()->saveToDesc(*d);
        return d;
    }
    case NX_JOINT_POINT_ON_LINE: {
        auto d = std::make_unique<NxPointOnLineJointDesc>();
        joint.isPointOnLineJoint()->saveToDesc(*d);
        return d;
    }
    case NX_JOINT_POINT_IN_PLANE: {
        auto d = std::make_unique<NxPointInPlaneJointDesc>();
        joint.isPointInPlaneJoint()->saveToDesc(*d);
        return d;
    }
    case NX_JOINT_DISTANCE: {
        auto d = std::make_unique<NxDistanceJointDesc>();
        joint.isDistanceJoint()->saveToDesc(*d);
        return d;
    }
    case NX_JOINT_PULLEY: {
        auto d = std::make_unique<NxPulleyJointDesc>();
        joint.isPulleyJoint()->saveToDesc(*d);
        return d;
    }
    case NX_JOINT_FIXED: {
        auto d = std::make_unique<NxFixedJointDesc>();
        joint.isFixedJoint()->saveToDesc(*d);
        return d;
    }
    default:
        return nullptr;  // a level file keeps no image for the other kinds
    }
}

}  // namespace

// A blueprint that does not parse returns before CreateScene, so the present scene is left as it
// was, though out has already been reset. A spawn with a bad file only marks the result as failed:
// the remaining elements are still handled, and out and the scene hold whatever could be built.
HRESULT BuildLevelFromBlueprint(const char* path, LevelBlueprint& out)
{
    out = LevelBlueprint{};
    TiXmlDocument document;
    if (!path || !LoadXmlFile(document, path) || !document.RootElement()) {
        Trace("Level blueprint %s does not parse\n", path ? path : "");
        return E_FAIL;
    }
    TiXmlElement* root = document.RootElement();
    // The reset above put the default gravity into out, and that value serves as the fallback
    // here.
    out.gravity = Vec3Attribute(root, "gravity", out.gravity);
    CreateScene(out.gravity.x, out.gravity.y, out.gravity.z);
    g_MaterialManager.Load("Data/Materials/materials.xml");

    HRESULT result = 0;
    // Elements take effect in document order, so a target's item finds an object by name only if
    // the spawn that brings it stands earlier. Elements with other names are passed over without a
    // trace.
    for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (XmlNameIs(e, "spawn")) {
            const char* file = e->Attribute("file");
            if (!file || !g_XMLCache.Get(file)) {
                Trace("Level blueprint %s: no scene file %s\n", path, file ? file : "");
                result = E_FAIL;
                continue;
            }
            const NxVec3 at = Vec3Attribute(e, "at", NxVec3(0, 0, 0));
            const NxVec3 step = Vec3Attribute(e, "step", NxVec3(0, 0, 0));
            // Stays 1 when the attribute is missing. A count of 0 or less spawns nothing and is
            // not an error.
            int count = 1;
            e->QueryIntAttribute("count", &count);
            // The name goes to the first actor of a copy only, and a copy that loads no actors
            // registers none. A name used by two spawns ends up on the later one, because the map
            // entry is overwritten.
            const char* as = e->Attribute("as");
            const bool kinematic = ParseBoolTrue(e->Attribute("kinematic"));
            for (int i = 0; i < count; ++i) {
                // Loaded as the game loads its own spawns, into the emptied list of loaded
                // objects, so a file's "MoveObjects", "RotateObjects" and "FixedJointAll" act
                // on what that file brought.
                g_LoadedObjects.clear();
                // Copy i stands at at + step * i: with at "1 0 0", step "2 0 0" and count 3 the
                // copies get x = 1, 3 and 5.
                LoadSceneXml(file, at + step * float(i), NxMat33(), g_LoadedObjects);
                std::vector<NxActor*> actors;
                // Swapping with an empty vector takes the actors over and leaves the global list
                // empty again.
                actors.swap(g_LoadedObjects);
                // Gadgets that balls must not push about stand kinematic in the level.
                if (kinematic)
                    for (NxActor* actor : actors)
                        if (actor->isDynamic()) actor->raiseBodyFlag(NX_BF_KINEMATIC);
                // Copies of one file share its object names: "as" gives each its own for items.
                if (as && !actors.empty())
                    g_ObjectsByName[count > 1 ? as + std::to_string(i + 1) : std::string(as)] =
                        actors.front();
            }
        } else if (XmlNameIs(e, "track")) {
            LevelTrack track;
            track.name = e->Attribute("name") ? e->Attribute("name") : "";
            int type = 0;
            e->QueryIntAttribute("type", &type);
            track.type = uint32_t(type);
            // Either attribute alone stores both flags, whatever its value: open="1" without
            // polyline also stores polyline as false, in place of the track's own setting.
            track.storeFlags = e->Attribute("open") || e->Attribute("polyline");
            track.open = ParseBoolTrue(e->Attribute("open"));
            track.polyline = ParseBoolTrue(e->Attribute("polyline"));
            for (TiXmlElement* p = e->FirstChildElement("point"); p;
                 p = p->NextSiblingElement("point"))
                track.points.push_back({Vec3Attribute(p, "pos", NxVec3()),
                                        Vec3Attribute(p, "tangent", NxVec3(1, 0, 0)),
                                        Vec3Attribute(p, "direction", NxVec3(1, 0, 0)),
                                        Vec3Attribute(p, "up", NxVec3(0, 1, 0))});
            out.tracks.push_back(std::move(track));
        } else if (XmlNameIs(e, "target")) {
            LevelTarget target;
            target.track = e->Attribute("track") ? e->Attribute("track") : "";
            int mode = 1;
            e->QueryIntAttribute("mode", &mode);
            target.mode = uint32_t(mode);
            // The query leaves the struct's default speed in place when the attribute is missing.
            e->QueryFloatAttribute("speed", &target.speed);
            target.storeFlags = e->Attribute("turn_backwards") || e->Attribute("close_gaps");
            // Both target flags go off only when ParseBoolFalse accepts the text. Track flags work
            // the other way round and go on only when ParseBoolTrue accepts theirs.
            target.turnWhenBackwards = !ParseBoolFalse(e->Attribute("turn_backwards"));
            target.closeGaps = !ParseBoolFalse(e->Attribute("close_gaps"));
            for (TiXmlElement* i = e->FirstChildElement("item"); i;
                 i = i->NextSiblingElement("item")) {
                NxActor* actor = nullptr;
                if (const char* name = i->Attribute("object")) {
                    // A name that is not in the map is not reported: the item is still stored,
                    // with object id 0.
                    auto found = g_ObjectsByName.find(name);
                    if (found != g_ObjectsByName.end()) actor = found->second;
                }
                // Tracks move what they carry by pose commands: it is stored kinematic.
                if (actor && actor->isDynamic()) actor->raiseBodyFlag(NX_BF_KINEMATIC);
                // Where the object stands, unless the item says otherwise.
                const NxMat34 pose = actor ? actor->getGlobalPose() : NxMat34(NxMat33(), NxVec3());
                LevelTargetItem item{Vec3Attribute(i, "pos", pose.t),
                                     Vec3Attribute(i, "direction", pose.M.getColumn(0)),
                                     Vec3Attribute(i, "up", pose.M.getColumn(1)),
                                     ObjectIdOf(actor)};
                target.items.push_back(item);
            }
            out.targets.push_back(std::move(target));
        }
    }
    return result;
}

// Needs an open file and a current scene. The sections carry no lengths, so their order here is
// the format itself: header, actors, id counter, joints, tracks and targets.
HRESULT WriteLevelFile(FILE* file, const LevelBlueprint& level)
{
    if (!file || !g_Scene) return E_FAIL;
    WriteLevelHeader(file, level.gravity);

    const NxU32 n = g_Scene->getNbActors();
    std::vector<NxActor*> actors(g_Scene->getActors(), g_Scene->getActors() + n);
    std::vector<NxActor*> top;
    int32_t count = 0;
    for (NxActor* actor : actors) {
        CGrObject* object = CGrObject::FromUserData(actor->userData);
        if (object && object->m_Actor != actor) continue;  // written by its object's own record
        top.push_back(actor);
        ++count;
        // The stored count covers actors, not records. An object with 3 entries in m_ExtraActors
        // adds 1 + 2 = 3 to the count but a single entry to top, as its own record writes the
        // others.
        if (object && object->m_ExtraActors.size() >= 2)
            count += int32_t(object->m_ExtraActors.size()) - 1;
    }
    levelio::WriteI32(file, count);
    for (NxActor* actor : top) WriteActor(file, actor);

    levelio::WriteI32(file, g_LastObjectId);

    // Joints are gathered before anything is written, because their count precedes them in the
    // file and is known only once the unusable ones have been dropped.
    std::vector<std::pair<std::pair<int32_t, int32_t>, std::unique_ptr<NxJointDesc>>> joints;
    // The scene keeps the iterator between calls, so without a reset the walk could start partway
    // through the joints.
    g_Scene->resetJointIterator();
    for (NxU32 i = 0, m = g_Scene->getNbJoints(); i < m; ++i) {
        NxJoint* joint = g_Scene->getNextJoint();
        if (!joint) break;
        NxActor* a[2] = {nullptr, nullptr};
        joint->getActors(&a[0], &a[1]);
        const int32_t ids[2] = {ObjectIdOf(a[0]), ObjectIdOf(a[1])};
        std::unique_ptr<NxJointDesc> desc = SaveJoint(*joint);
        // A joint whose actors carry no objects cannot be found again when the level loads.
        if (!desc || (ids[0] == 0 && ids[1] == 0)) continue;
        // An actor without an object is not found either, and the joint then holds to the
        // world, which reads that side's frame as global: store it where the actor stood.
        for (int side = 0; side < 2; ++side)
            if (ids[side] == 0 && a[side]) {
                // The anchor is a point and takes the whole pose, while axis and normal are
                // directions and take only the rotation. With an unrotated actor at (0, 2, 0),
                // anchor (1, 0, 0) becomes (1, 2, 0) and the axis stays as it is. A side with no
                // actor at all is skipped, since its frame is global already.
                const NxMat34 pose = a[side]->getGlobalPose();
                desc->localAnchor[side] = pose * desc->localAnchor[side];
                desc->localAxis[side] = pose.M * desc->localAxis[side];
                desc->localNormal[side] = pose.M * desc->localNormal[side];
            }
        joints.emplace_back(std::make_pair(ids[0], ids[1]), std::move(desc));
    }
    levelio::WriteI32(file, int32_t(joints.size()));
    for (const auto& [ids, desc] : joints) WriteJoint(file, ids.first, ids.second, *desc);

    WriteTrackSections(file, level.tracks, level.targets);
    // The write helpers return nothing, so failures show up here: the stream's error indicator
    // stays raised after a failed write, and one check at the end covers them all.
    return std::ferror(file) ? E_FAIL : 0;
}
