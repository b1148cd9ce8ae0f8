// The interactive objects that are not of the brick family: they react to balls and bullets but
// do not count for the level's end.
#pragma once

// The cannon, bullet, dynamite, explosion, metal block, spring, volcano and teleports with the
// object factory.
void RegisterInteractiveObjects();
