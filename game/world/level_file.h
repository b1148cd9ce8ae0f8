// Level files: one binary file per level under "Data\Levels\", holding the scene's gravity,
// every actor with its body and shapes, the game object each actor carries, the joints between
// objects and, at the end, the spline tracks and the targets that carry objects along them.
//
// The layout (all little-endian; strings are an int32 length and that many bytes):
//   header     37 bytes, NUL-terminated, "Quillamorn 3 serialize level ver 3.0"
//   gravity    3 floats
//   actors     int32 count (an object carried by e >= 2 actors counts e), then the records:
//              92-byte actor image, has-body byte, 120-byte body image when set, int32 shape
//              count, shape records (int32 type, image, mesh name for types 4 and 5), and
//              when the actor image's user-data word is not 0 the object record (int32 type
//              code, then the object's Load data)
//   int32      the highest object id in use
//   joints     int32 count, then records: int32 id, int32 id (both 0: the record ends),
//              int32 type, image for types 0..8
//   tracks, targets (the track manager's sections)
//
// A level file is data from disk: every count, length and string is checked against what is
// left before it is used, and a damaged file ends the load with E_FAIL and an empty scene.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/world/level_file_io.h"  // ReadString, WriteString
#include "platform/physx/physx.h"

constexpr size_t kLevelHeaderSize = 37;
constexpr char kLevelHeaderText[] = "Quillamorn 3 serialize level ver 3.0";
static_assert(sizeof kLevelHeaderText == kLevelHeaderSize);

extern char g_LevelHeader[kLevelHeaderSize];
// g_Now when the latest level finished loading.
extern uint32_t g_LevelStartTime;

// Loads "Data\Levels\<name>" under the game folder into a fresh scene. 0, or E_FAIL when the
// file does not open (nothing changes) or is damaged (the scene is left empty). GF_BUSY is
// set while it runs and cleared on every exit. Main thread only.
HRESULT LoadLevel(const char* fileName);
// Run by LoadLevel once the file has opened, before anything is read: the scene light, which
// may outlive the level (the frame makes one for levels without their own), resets its night
// and fade state there. Null for none.
using LevelLoadHook = void (*)();
void SetLevelLoadHook(LevelLoadHook hook);
// Reads one actor record, makes the actor in g_Scene and, when the record says so, its object.
// Null when the record is damaged (the stream is then poisoned, see level_file_io.h) or when
// the physics refuses the actor.
NxActor* ReadActor(FILE* file);
// Reads one shape record and appends a new descriptor (owned by the caller) to the actor
// descriptor's shape list; an unknown type adds nothing. E_FAIL for a damaged record.
HRESULT ReadShape(FILE* file, NxActorDesc& desc);
// Reads one joint record and makes the joint. E_FAIL when both ids are 0 or the record is
// damaged (tell them apart by the stream).
HRESULT ReadJoint(FILE* file);

// One actor record, with its object record when the actor is the main actor of its object.
HRESULT WriteActor(FILE* file, NxActor* actor);
// One shape record.
void WriteShapes(FILE* file, NxShape* shape);
// One joint record, as ReadJoint reads it; types 9 and above are written as the type alone.
void WriteJoint(FILE* file, int32_t firstId, int32_t secondId, const NxJointDesc& desc);
// The header and gravity that open a level file.
void WriteLevelHeader(FILE* file, const NxVec3& gravity);

// Empties the current scene: every object, actor and joint, the loaded-object list and the
// object name map.
void ClearLevel();
