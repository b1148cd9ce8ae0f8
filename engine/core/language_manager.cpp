/*
 * Fills per-language text tables from XML files and looks texts up by key. Load picks one of two
 * document forms, the parse methods pass each value through Convert, and SetText stores it. The
 * manager owns the languages through raw pointers in m_Languages; m_Current and m_Neutral only
 * point at entries of that map, so deleting a language must clear them too. GetText can itself add
 * entries to the neutral table, so a lookup is not read-only.
 */
#include "engine/core/language_manager.h"

#include <cstdio>

#include <tinyxml.h>

#include "engine/core/char_set.h"
#include "engine/core/text.h"
#include "engine/core/xml_util.h"

namespace {
const std::u16string kEmptyText;

bool IsElement(const TiXmlElement* element, const char* name)
{
    return EqualsNoCase(element->Value(), name);
}
}  // namespace

// ---- znLanguage ----------------------------------------------------------------------------

const std::u16string& znLanguage::GetText(const std::string& key) const
{
    const std::u16string* text = nullptr;
    return TryGetText(key, &text) ? *text : kEmptyText;
}

// The text argument may be null when only presence matters. The pointer handed out refers to the
// stored string: it survives later insertions, since unordered_map does not move its elements, but
// not the language's deletion, and SetText on the same key changes the text it shows.
bool znLanguage::TryGetText(const std::string& key, const std::u16string** text) const
{
    auto it = key.empty() ? m_Texts.end() : m_Texts.find(key);
    if (it == m_Texts.end()) {
        if (text) *text = nullptr;
        return false;
    }
    if (text) *text = &it->second;
    return true;
}

bool znLanguage::SetText(const std::string& key, const std::u16string& text)
{
    if (key.empty()) return false;
    m_Texts[key] = text;
    return true;
}

// ---- znLanguageManager ---------------------------------------------------------------------

znLanguageManager::znLanguageManager(znCharSet* charSet) : m_CharSet(charSet)
{
    m_Neutral = m_Current = Enter(u"neutral");
}

znLanguageManager::~znLanguageManager() { ReleaseLanguages(); }

// The name must already be lower case, because FindLanguage lowers what it searches for and would
// miss any other entry. An existing language is returned as it is, so several files can add to one
// table.
znLanguage* znLanguageManager::Enter(const std::u16string& lowerName)
{
    auto it = m_Languages.find(lowerName);
    if (it != m_Languages.end()) return it->second;
    znLanguage* language = new znLanguage(lowerName);
    m_Languages.emplace(lowerName, language);
    return language;
}

znLanguage* znLanguageManager::FindLanguage(const std::u16string& name) const
{
    auto it = m_Languages.find(ToLowerCopyW(name));
    return it == m_Languages.end() ? nullptr : it->second;
}

bool znLanguageManager::SelectLanguage(const std::u16string& name)
{
    znLanguage* language = FindLanguage(name);
    if (!language) return false;
    m_Current = language;
    return true;
}

// Both pointers are cleared because their targets are gone. GetText checks them and returns the
// empty text until a Load makes a language current again.
void znLanguageManager::ReleaseLanguages()
{
    for (auto& entry : m_Languages) delete entry.second;
    m_Languages.clear();
    m_Current = m_Neutral = nullptr;
}

// With a character set, AddXmlAttribute does the whole conversion; without one the attribute is
// only widened. A false result makes the parsers skip that entry.
bool znLanguageManager::Convert(const TiXmlElement* element, const char* attribute, int encoding,
                                std::u16string& out)
{
    if (m_CharSet) return m_CharSet->AddXmlAttribute(element, encoding, attribute, out);
    out.clear();
    const char* value = element ? element->Attribute(attribute) : nullptr;
    return value && ToWide(value, out, CodePageOf(encoding));
}

void znLanguageManager::ParseLanguage(const TiXmlElement* element, int encoding)
{
    if (!element) return;
    const char* name = element->Attribute("name");
    std::u16string wideName;
    if (!name || !ToWide(name, wideName, CodePageOf(encoding))) return;
    // Entered before its strings are read, so a language with no strings still exists and can be
    // selected. A key that occurs twice keeps the later text.
    znLanguage* language = Enter(ToLowerCopyW(wideName));
    for (const TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        const char* key = child->Attribute("name");
        if (!IsElement(child, "string") || !key) continue;
        std::u16string text;
        if (Convert(child, "value", encoding, text)) language->SetText(key, text);
    }
}

void znLanguageManager::ParseTexts(const TiXmlElement* element, znLanguage* language, int encoding)
{
    if (!element || !language) return;
    for (const TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (IsElement(child, "group")) {
            // Groups only nest: their names do not become part of the key, so phrases from all
            // groups share one flat table and a repeated name replaces the earlier text.
            ParseTexts(child, language, encoding);
        } else if (IsElement(child, "phrase")) {
            const char* key = child->Attribute("name");
            std::u16string text;
            if (key && Convert(child, "text", encoding, text)) language->SetText(key, text);
        }
    }
}

bool znLanguageManager::Load(const char* fileName)
{
    if (!fileName || !*fileName) return false;
    std::u16string mask;
    const WCHAR* path = nullptr;
    if (!ToWide(fileName, mask, CP_ACP) || !m_Folder.FindFile(&path, mask.c_str(), true))
        return false;
    FILE* file = _wfopen(path, u"rb");
    if (!file) return false;
    int encoding = DetectTextEncoding(file);
    TiXmlDocument document;
    bool parsed = LoadXmlFile(document, file);
    std::fclose(file);
    const TiXmlElement* root = parsed ? document.RootElement() : nullptr;
    if (!root) return false;

    // Either known document element counts as loaded, even when it holds no texts.
    if (IsElement(root, "root")) {
        // Each language becomes current in turn: the last one in the file stays current.
        for (const TiXmlElement* child = root->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            if (!IsElement(child, "language")) continue;
            ParseLanguage(child, encoding);
            const char* name = child->Attribute("name");
            std::u16string wideName;
            if (name && ToWide(name, wideName, CodePageOf(encoding))) {
                // The lookup finds nothing when ParseLanguage could not use the name, and the
                // current language then stays.
                if (znLanguage* language = FindLanguage(wideName)) m_Current = language;
            }
        }
        return true;
    }
    if (IsElement(root, "texts")) {
        std::u16string languageName;
        // The name keeps its extension: "English.xml" fills the language "english.xml", and
        // SelectLanguage needs that full name.
        ToWide(ToLowerCopy(fileName), languageName, CP_ACP);
        znLanguage* language = Enter(languageName);
        ParseTexts(root, language, encoding);
        m_Current = language;
        return true;
    }
    return false;
}

// The encoding matters only when the key itself must be converted. For a key "Play" missing from
// both tables, the first call stores it in neutral and the next call stops there; a translation
// loaded later into the current language still wins, as that table is searched first.
const std::u16string& znLanguageManager::GetText(const std::string& key, int encoding)
{
    if (key.empty()) return kEmptyText;
    const std::u16string* text = nullptr;
    if (m_Current && m_Current->TryGetText(key, &text)) return *text;
    if (!m_Neutral) return kEmptyText;
    if (m_Neutral->TryGetText(key, &text)) return *text;
    // Untranslated keys show as themselves, and are kept so the next lookup finds them.
    std::u16string converted;
    bool ok = m_CharSet ? m_CharSet->AddText(key.c_str(), encoding, converted)
                        : ToWide(key, converted, CodePageOf(encoding));
    // A failed conversion is not stored, so the next call with this key tries again.
    if (!ok) return kEmptyText;
    m_Neutral->SetText(key, converted);
    // Looked up again because the returned reference must point to the stored string; converted
    // ends with this call.
    m_Neutral->TryGetText(key, &text);
    return *text;
}
