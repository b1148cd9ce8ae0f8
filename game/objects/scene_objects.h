// The objects that set the stage (board, background, light, shadow caster, safety wall) and the
// cloth: their makers go to the object factory.
#pragma once

void RegisterSceneObjects();
