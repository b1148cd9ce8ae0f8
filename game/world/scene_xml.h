// Scene and object XML: objects that appear during play (a new ball or bat, bullets, prizes,
// thunderbolts, meteors) and the menu scene are described in files under "Data/Objects/" and
// spawned through the XML cache. The walk builds actors from shape elements, makes the game
// object of each through the factory, gives it its material, model and class extras, joins
// objects with joints and spring-damper effectors, and can move or rotate what it loaded.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/physx/physx.h"

class TiXmlElement;

// The actors of the walks whose caller passes this list; a caller that wants only the new
// actors empties it first. ClearLevel empties it.
extern std::vector<NxActor*> g_LoadedObjects;
// Object name -> first actor of the object, filled by the object reader, emptied by ClearLevel.
extern std::unordered_map<std::string, NxActor*> g_ObjectsByName;

// The document from the XML cache, walked from its first node; nothing without a document.
void LoadSceneXml(const char* path, const NxVec3& position, const NxMat33& orientation,
                  std::vector<NxActor*>& actors);
// The walk: an "Object" given as the start is loaded first, then the children are handled.
void LoadSceneNode(TiXmlElement* element, const NxVec3& position, const NxMat33& orientation,
                   std::vector<NxActor*>& actors);
// One "Object" element; its actors are appended to the list.
void LoadObjectXml(TiXmlElement* element, const NxVec3& position, const NxMat33& orientation,
                   std::vector<NxActor*>& actors);
// One actor from a "Shapes" element; null when the physics refuses it.
NxActor* CreateActorFromXml(TiXmlElement* shapes, const NxVec3& position,
                            const NxMat33& orientation, NxMaterialIndex materialIndex,
                            float density);
NxJoint* CreateJointFromXml(TiXmlElement* element, const NxVec3& position);
void CreateSpringDamperFromXml(TiXmlElement* element);
// Act only on elements named "Rotate" or "RotateObjects", "Move" or "MoveObjects".
void ApplyRotateXml(TiXmlElement* element, NxActor* actor);
void ApplyMoveXml(TiXmlElement* element, NxActor* actor);

// Joints made from XML are named by their type text and a running number from 1; the cloth's
// corner joints draw from the same count.
int NextJointNumber();

// A released actor leaves the loaded-object list and the name map, so no later walk, joint
// or command reaches it through them.
void ForgetSceneActor(NxActor* actor);
