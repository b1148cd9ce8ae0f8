// The effects singletons, in the order of the game's ownership list: the track editor (which
// borrows fonts from the font manager), the track manager, the debris manager.
#include "engine/effects/debris.h"
#include "engine/effects/track_editor.h"
#include "engine/effects/track_manager.h"
#include "engine/ui/font_manager.h"

znTrackEditor g_TrackEditor(&g_FontManager);
znTrackManager g_TrackManager;
znDebrisManager g_DebrisManager;
