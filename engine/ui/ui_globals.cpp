// The text and form singletons, in the order they must be made: the font manager holds the
// character set, the form manager borrows its fonts, the floating texts borrow fonts too.
#include "engine/core/char_set.h"
#include "engine/core/language_manager.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/form_manager.h"
#include "engine/ui/text_messages.h"

znFontManager g_FontManager(&g_CharSet);
znFormDXManager g_FormManager(&g_LanguageManager);
znTextMessageList g_TextMessageList;
