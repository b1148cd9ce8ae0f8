// The engine-core singletons, in the order they must be made: the language manager adds every
// text it loads to the character set.
#include "engine/core/char_set.h"
#include "engine/core/language_manager.h"

znCharSet g_CharSet;
znLanguageManager g_LanguageManager(&g_CharSet);
