// The high-score table and its enciphered local file.
#include "scores/score_table.h"

#include "scores/score.h"
#include "scores/src/score_state.h"

#include "engine/core/text.h"
#include "engine/core/trace.h"
#include "engine/core/xml_util.h"

#include <tinyxml.h>

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

CScoreTable::CScoreTable() : m_cursor(m_entries.end()), m_current(m_entries.end()), m_value{} {}

int CScoreTable::Add(int score)
{
    m_current = m_entries.try_emplace(score).first;
    return int(std::distance(m_entries.begin(), m_current));
}

int CScoreTable::SetValue(const char* name, const char* text)
{
    if (m_current == m_entries.end()) return 0;
    if (name != nullptr && text != nullptr) m_current->second.try_emplace(name, text);
    return m_current->first;
}

void CScoreTable::Truncate(int count)
{
    if (count < 0 || int(m_entries.size()) <= count) return;
    auto cut = std::next(m_entries.begin(), count);
    // Positions on removed entries would dangle; they fall back to "at the end".
    auto removed = [&](Entries::iterator it) {
        return it != m_entries.end() && it->first <= cut->first;
    };
    if (removed(m_cursor)) m_cursor = m_entries.end();
    if (removed(m_current)) m_current = m_entries.end();
    m_entries.erase(cut, m_entries.end());
}

int CScoreTable::Count() const { return int(m_entries.size()); }

int CScoreTable::First()
{
    m_cursor = m_entries.begin();
    return m_cursor == m_entries.end() ? 0 : m_cursor->first;
}

int CScoreTable::Next()
{
    if (m_cursor == m_entries.end()) return First();
    ++m_cursor;
    return m_cursor == m_entries.end() ? 0 : m_cursor->first;
}

int CScoreTable::LowestScore() const { return m_entries.empty() ? 0 : m_entries.rbegin()->first; }

const char* CScoreTable::GetValue(const char* name)
{
    if (m_entries.empty() || name == nullptr) return nullptr;
    if (m_cursor == m_entries.end()) m_cursor = m_entries.begin();
    auto found = m_cursor->second.find(name);
    if (found == m_cursor->second.end()) return nullptr;
    const size_t n = std::min(found->second.size(), sizeof m_value - 1);
    std::memcpy(m_value, found->second.data(), n);
    m_value[n] = '\0';
    return m_value;
}

std::string CScoreTable::ToText() const
{
    TiXmlElement root("ScoreTable");
    for (const auto& [score, properties] : m_entries) {
        TiXmlElement rec("Rec");
        rec.SetAttribute("score", score);
        for (const auto& [name, text] : properties) rec.SetAttribute(name, text);
        root.InsertEndChild(rec);
    }
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    root.Accept(&printer);
    return printer.CStr();
}

namespace {

std::string TemporaryPath(const char* path) { return std::string(path) + ".tmp"; }

// The table's path is a UTF-8 file name of the system.
std::u16string ToWidePath(const std::string& path)
{
    std::u16string wide;
    ToWide(path, wide, CP_UTF8);
    return wide;
}

}  // namespace

HRESULT CScoreTable::Save(const char* path)
{
    if (path == nullptr || *path == '\0') return E_FAIL;
    const std::string text = ToText();
    const size_t padded = (text.size() / 128 + 1) * 128;
    if (padded > size_t(kMaxFileSize)) {
        Trace("score table too large to save (%zu bytes)", padded);
        return E_FAIL;
    }
    std::vector<char> bytes(padded, '\0');
    std::memcpy(bytes.data(), text.data(), text.size());
    const int n = ScoreEncrypt(zn::scores::CurrentKey(), bytes.data(), int(bytes.size()));
    if (n <= 0) return E_FAIL;

    // Write beside the old file and swap it in only once every byte is on disk, so a full disk,
    // a crash mid-write or a power loss right after the rename never costs the scores saved.
    const std::string temp = TemporaryPath(path);
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        Trace("cannot create %s", temp.c_str());
        return E_FAIL;
    }
    bool ok = std::fwrite(bytes.data(), 1, size_t(n), file) == size_t(n);
    ok = std::fflush(file) == 0 && ok;
    ok = ok && fsync(fileno(file)) == 0;
    ok = std::fclose(file) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path) != 0) ok = false;
    if (!ok) {
        Trace("cannot write %s", path);
        std::remove(temp.c_str());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CScoreTable::Load(const char* path)
{
    if (path == nullptr) return E_FAIL;
    // A temporary file still there is a save that was killed before its rename: never a whole
    // table, and in the way of the next save.
    DeleteFileW(ToWidePath(TemporaryPath(path)).c_str());
    // Through the Win32 layer, which opens only a plain file and never waits on a pipe.
    FILE* file = _wfopen(ToWidePath(path).c_str(), u"rb");
    if (file == nullptr) return E_FAIL;
    // One byte more than the file may hold, so the text always ends in a NUL.
    std::vector<char> bytes(size_t(kMaxFileSize) + 1, '\0');
    const size_t got = std::fread(bytes.data(), 1, size_t(kMaxFileSize), file);
    std::fclose(file);
    if (got > 0 && ScoreDecrypt(zn::scores::CurrentKey(), bytes.data(), int(got)) != int(got))
        return E_FAIL;
    return LoadFromText(bytes.data());
}

HRESULT CScoreTable::LoadFromText(const char* text)
{
    if (text == nullptr) return E_FAIL;
    TiXmlDocument doc;
    if (!ParseXmlText(doc, text)) return E_FAIL;

    m_entries.clear();
    m_cursor = m_current = m_entries.end();
    TiXmlElement* table = doc.FirstChildElement("ScoreTable");
    if (table == nullptr) return E_FAIL;
    for (TiXmlElement* rec = table->FirstChildElement("Rec"); rec != nullptr;
         rec = rec->NextSiblingElement()) {
        int score = 0;
        if (rec->QueryIntAttribute("score", &score) != TIXML_SUCCESS) score = 0;
        Add(score);
        for (TiXmlAttribute* a = rec->FirstAttribute(); a != nullptr; a = a->Next())
            if (strcasecmp(a->Name(), "score") != 0) SetValue(a->Name(), a->Value());
    }
    m_cursor = m_current = m_entries.end();
    return S_OK;
}

void CScoreTable::DumpAll() const
{
    for (const auto& [score, properties] : m_entries) {
        Trace("score %d", score);
        for (const auto& [name, text] : properties) Trace("  %s = %s", name.c_str(), text.c_str());
    }
}
