// The object factory: every game object is made for an existing actor from its type name
// (scene XML) or type code (level files). The factory picks the class, attaches the object,
// puts actor and shapes into the object's collision group and raises the body flags the kind
// needs. Also the SDK's collision-group and contact-reporting tables, set once at start-up.
#pragma once

#include "game/world/object_types.h"
#include "platform/physx/physx.h"

class CGrObject;

// Makes the object of a class for the actor (a singleton class first releases the previous
// one through ReleaseObjectActor); the factory then attaches it. Null when it cannot.
using ObjectMaker = CGrObject* (*)(NxActor* actor);
// Each object class hands the factory its maker for its type code.
void RegisterObjectClass(int typeCode, ObjectMaker maker);
// The maker of a class whose constructor needs nothing of the actor.
template <class T> CGrObject* MakeObject(NxActor*) { return new T(); }

// Case-insensitive type name; null for a null actor, and "Unknown object type\n" traced with
// null for a name the table lacks. Null too while the class of a known name is not there.
CGrObject* CreateObject(const char* typeName, NxActor* actor);
// Codes 1 to 26 by their names; any other code is "none", which the table lacks.
CGrObject* CreateObjectByType(int typeCode, NxActor* actor);
// The factory name of a code ("board".."train"), "none" for any other code.
const char* ObjectTypeName(int typeCode);
// The collision group of a code's objects (0 for codes the table lacks).
int ObjectTypeGroup(int typeCode);

// The actor's group, then every shape's, last shape first. Base of CGrObject::SetGroup.
void SetActorGroup(NxActor* actor, int group);

// Makes the first scene with gravity (0, -9.8, 0) and sets the group tables. 0.
int SetupCollisionGroups();
