// What the scene singletons (board, background, light, shadow caster) share when a new one
// replaces the one there is.
#pragma once

class CGrObject;

// The previous instance goes with its actor. One without an actor (the light the frame makes
// for a level without one) is deleted directly; releasing its actor would do nothing and leave
// it behind for good.
void ReleaseSingleton(CGrObject* previous);
