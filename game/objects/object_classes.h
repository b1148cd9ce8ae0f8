// Hands the object factory the maker of every object class and the command queue the handler
// of every command kind. Called once at start-up, before the first level or scene is read.
#pragma once

void RegisterGameObjects();
