// Localised texts of the engine: languages by name, each a table from text key (exact, case
// matters) to wide text, a current language and the fallback "neutral". A key no language
// knows shows as itself. Every loaded text is added to the character set so that the fonts can
// draw it.
#pragma once

#include <string>
#include <unordered_map>

#include "engine/core/folder.h"
#include "platform/win32/windows.h"

class TiXmlElement;
class znCharSet;

class znLanguage {
public:
    explicit znLanguage(const std::u16string& name) : m_Name(name) {}

    const std::u16string& GetName() const { return m_Name; }
    // A shared empty text for an empty or unknown key.
    const std::u16string& GetText(const std::string& key) const;
    bool TryGetText(const std::string& key, const std::u16string** text) const;
    // False for an empty key; else inserts or replaces.
    bool SetText(const std::string& key, const std::u16string& text);

private:
    std::u16string m_Name;  // lower case
    std::unordered_map<std::string, std::u16string> m_Texts;
};

class znLanguageManager {
public:
    explicit znLanguageManager(znCharSet* charSet);
    ~znLanguageManager();
    znLanguageManager(const znLanguageManager&) = delete;
    znLanguageManager& operator=(const znLanguageManager&) = delete;

    // The folder where language files are looked up.
    znFolder& Folder() { return m_Folder; }

    // Reads a language file found in the folder: <root><language name><string name value>
    // (the last language becomes current) or <texts><group>...<phrase name text> (into the
    // language named after the lower-cased file name, made current). True when texts of either
    // form were read; false for a missing or unparsable file or another document element.
    bool Load(const char* fileName);
    // False (and no change) when there is no language of that name (any case).
    bool SelectLanguage(const std::u16string& name);
    znLanguage* FindLanguage(const std::u16string& name) const;
    // The current language's text, else neutral's, else the key itself (stored into neutral).
    const std::u16string& GetText(const std::string& key, int encoding);
    void ReleaseLanguages();

    void ParseLanguage(const TiXmlElement* element, int encoding);
    void ParseTexts(const TiXmlElement* element, znLanguage* language, int encoding);

    znLanguage* GetCurrentLanguage() const { return m_Current; }
    znLanguage* GetNeutralLanguage() const { return m_Neutral; }

private:
    znLanguage* Enter(const std::u16string& lowerName);
    bool Convert(const TiXmlElement* element, const char* attribute, int encoding,
                 std::u16string& out);

    znFolder m_Folder;
    znCharSet* m_CharSet;
    std::unordered_map<std::u16string, znLanguage*> m_Languages;
    znLanguage* m_Current = nullptr;
    znLanguage* m_Neutral = nullptr;
};

// The process's language manager, constructed before the entry point runs with g_CharSet.
extern znLanguageManager g_LanguageManager;
