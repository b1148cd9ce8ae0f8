// Any bytes as "languages_utf8.xml", read by both of its readers: the engine's language manager
// and the score library's text table. Neither may crash or hang, and every key either reader
// took answers with a text afterwards.
#include <cstdint>
#include <string>

#include <tinyxml.h>

#include "engine/core/char_set.h"
#include "engine/core/language_manager.h"
#include "scores/score_text_table.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;  // the XML reader recurses once per nesting level
    const std::string path = zn::fuzz::WriteScratch("languages_utf8.xml", data, size);

    znCharSet charSet;
    znLanguageManager languages(&charSet);
    languages.Folder().SetRoot(zn::fuzz::ScratchDirWide());
    if (languages.Load("languages_utf8.xml") && !languages.GetCurrentLanguage()) __builtin_trap();
    for (const char* key : {"QRN", "Scores", "FontName", ""}) (void)languages.GetText(key, 1);

    for (znCharSet* set : {&charSet, static_cast<znCharSet*>(nullptr)}) {
        CScoreTextTable table;
        if (table.Load(path.c_str(), set) == S_OK) {
            if (!table.GetText("QRN") || !table.GetTextW("QRN")) __builtin_trap();
        }
    }
    return 0;
}
