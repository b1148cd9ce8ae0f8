// The score library's text table. It reads the same language file as the engine's language
// manager but walks it its own way: every language into one map, "text" attributes only.
#include "scores/score_text_table.h"

#include "engine/core/char_set.h"
#include "engine/core/text.h"
#include "engine/core/xml_util.h"

#include <tinyxml.h>

namespace {

const WCHAR kNone[] = u"NONE";

// Deeper nesting than any language file has; stops a hostile file from running the stack down.
constexpr int kMaxGroupDepth = 32;

bool NameIs(const TiXmlElement* e, const char* name) { return EqualsNoCase(e->Value(), name); }

}  // namespace

HRESULT CScoreTextTable::Load(const char* path, znCharSet* charset)
{
    if (path == nullptr) return E_FAIL;
    const int encoding = charset != nullptr ? DetectFileEncoding(path) : ZN_ENCODING_ANSI;
    TiXmlDocument doc;
    if (!LoadXmlFile(doc, path)) return E_FAIL;
    TiXmlElement* root = doc.FirstChildElement("root");
    if (root == nullptr) root = doc.FirstChildElement("texts");
    if (root == nullptr) return E_FAIL;
    LoadLanguages(root, charset, encoding);
    return S_OK;
}

void CScoreTextTable::LoadLanguages(TiXmlElement* root, znCharSet* charset, int encoding)
{
    if (root == nullptr) return;
    for (TiXmlElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
        if ((NameIs(e, "Language") || NameIs(e, "group")) && e->Attribute("name") != nullptr)
            LoadGroup(e, charset, encoding);
}

void CScoreTextTable::LoadGroup(TiXmlElement* element, znCharSet* charset, int encoding)
{
    LoadGroupAt(element, charset, encoding, 0);
}

void CScoreTextTable::LoadGroupAt(TiXmlElement* element, znCharSet* charset, int encoding,
                                  int depth)
{
    if (element == nullptr || depth > kMaxGroupDepth) return;
    for (TiXmlElement* e = element->FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement()) {
        if (NameIs(e, "group"))
            LoadGroupAt(e, charset, encoding, depth + 1);
        else if (NameIs(e, "String") || NameIs(e, "phrase"))
            AddEntry(e, charset, encoding);
    }
}

void CScoreTextTable::AddEntry(TiXmlElement* element, znCharSet* charset, int encoding)
{
    const char* text = element->Attribute("text");
    if (text == nullptr) return;
    Entry entry{text, {}};
    // The glyphs join the character set even when the entry turns out to have no name.
    if (charset != nullptr && !charset->AddXmlAttribute(element, encoding, "text", entry.wide))
        return;
    const char* name = element->Attribute("name");
    if (name == nullptr) return;
    m_texts.try_emplace(name, std::move(entry));  // the first language to define a name wins
}

const char* CScoreTextTable::GetText(const char* name) const
{
    if (name == nullptr) return m_empty.c_str();
    auto found = m_texts.find(name);
    return found != m_texts.end() ? found->second.narrow.c_str() : name;
}

const WCHAR* CScoreTextTable::GetTextW(const char* name) const
{
    if (name == nullptr) return kNone;
    auto found = m_texts.find(name);
    return found != m_texts.end() ? found->second.wide.c_str() : kNone;
}
