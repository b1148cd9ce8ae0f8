// The options screen's values that are plain text or numbers: the display-mode list texts and
// the mode a chosen text names.
#pragma once

#include <string>

class CDirect3D;
struct CDisplayMode;

// "width:height:bits" of a mode (bits 32, 16, or 0 for other formats).
std::string ModeListText(const CDisplayMode& mode);
// The mode a list text names: its size with its bits (32 unless the text says 16); -1 when the
// text gives no width or no height, so a list without a readable choice changes nothing.
int ModeFromListText(const std::string& text, const CDirect3D& direct3d);
