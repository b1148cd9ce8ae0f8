// The text singletons, in the order they must be made: the font manager holds the character
// set, the floating texts borrow fonts from the manager.
#include "engine/core/char_set.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_messages.h"

znFontManager g_FontManager(&g_CharSet);
znTextMessageList g_TextMessageList;
