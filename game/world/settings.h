// The per-user settings file "qrnsettings.xml": one "Settings" element whose attributes hold the
// display and window mode, the volumes, the option bits of g_GameFlags, the progress, the play
// statistics and the resume data (the globals of game/state/game_state.h). Read once before the
// device is made; written at shutdown, when a new level starts and when a game ends.
#pragma once

#include <string>

#include "platform/win32/windows.h"

// The name every caller passes.
extern const char g_SettingsFileName[];

// The file's full path: the per-user folder, a backslash and the name (ANSI code page).
std::u16string SettingsPath(const char* fileName);

// 0, or E_FAIL when the file is missing, does not parse or has no "Settings" element; nothing
// is changed then.
HRESULT ReadSettings(const char* fileName);
// Writes a temporary file beside it and renames it over the old one, so a failed write keeps
// the old settings. Always 0: a file that cannot be written is skipped.
HRESULT WriteSettings(const char* fileName);
