// The game's menus: one form per screen, switched by ShowScreen, and OnFormEvent, the form
// system's callback that carries every menu command (starting and resuming, levels, options,
// volumes, video mode, high-score pages and fetches, records, the bat skin, links, exit).
// Main thread only; OnFormEvent runs inside the form manager's input and update calls.
#pragma once

#include <string>

class znFormDX;
class znFormDXElement;

extern znFormDX* g_CurrentScreen;  // borrowed from the form manager; null after "None"
extern std::string g_BatTexture;  // the chosen bat skin's texture

// Shows the screen of that name behind the background form ("None" hides every form).
void ShowScreen(const char* name);
void OnFormEvent(znFormDXElement* root, znFormDXElement* element, int event, void* user);

// The element hidden (its hover taken away) or shown, when there is one.
void HideElement(znFormDXElement* element);
void ShowElement(znFormDXElement* element);
// An element name read as a decimal number; 0 when it holds none.
int NameNumber(const std::string& name);
