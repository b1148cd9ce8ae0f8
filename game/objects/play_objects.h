// The classes and command kinds of play: ball, bat, the brick family (but the cloth), and the
// handlers of every command kind.
#pragma once

// Registers their makers with the object factory and the command kinds with the queue.
void RegisterPlayObjects();
