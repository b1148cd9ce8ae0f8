// The score library's own text table, filled once at start-up from "languages_utf8.xml": every
// language of the file flattened into one map, the first text of a name winning. The game's
// window title, HUD texts, HUD font name and loading words come from here.
// Main thread only.
#pragma once

#include "platform/win32/windows.h"

#include <map>
#include <string>

class TiXmlElement;
class znCharSet;

class CScoreTextTable {
public:
    // E_FAIL when the file does not load or has neither the root "root" nor "texts". With a
    // character set the file's encoding is detected and every text joins the set's glyphs;
    // without one only the narrow texts are kept.
    HRESULT Load(const char* path, znCharSet* charset);
    void LoadLanguages(TiXmlElement* root, znCharSet* charset, int encoding);
    void LoadGroup(TiXmlElement* element, znCharSet* charset, int encoding);

    // The narrow text of name, or name itself when the table has none.
    const char* GetText(const char* name) const;
    // The wide text of name, or "NONE" when the table has none.
    const WCHAR* GetTextW(const char* name) const;

private:
    struct Entry {
        std::string narrow;
        std::u16string wide;
    };
    void LoadGroupAt(TiXmlElement* element, znCharSet* charset, int encoding, int depth);
    void AddEntry(TiXmlElement* element, znCharSet* charset, int encoding);

    std::map<std::string, Entry> m_texts;
    std::string m_empty;
};

extern CScoreTextTable g_ScoreTextTable;
