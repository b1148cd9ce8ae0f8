// The high-score table: one entry per distinct score, highest first, each entry holding text
// properties such as "name". One global instance serves the local table (the enciphered file
// "qrnscores.hst") and the online table (the service's plain XML reply).
//
// Text form, one line: <ScoreTable><Rec score="N" name="..."/>...</ScoreTable>.
// Main thread only.
#pragma once

#include "platform/win32/windows.h"

#include <functional>
#include <map>
#include <string>

class CScoreTable {
public:
    CScoreTable();

    // Finds or inserts the entry of score, makes it the current entry and returns the number of
    // entries above it.
    int Add(int score);
    // Adds a property to the current entry (an existing property keeps its text); returns the
    // current entry's score (0 without a current entry).
    int SetValue(const char* name, const char* text);
    void Truncate(int count);
    int Count() const;
    int First();
    int Next();
    int LowestScore() const;
    // The property of the enumeration entry, cut to 511 characters into the table's value
    // buffer; null for an empty table or a missing property.
    const char* GetValue(const char* name);

    // Enciphers the table text into path, through a temporary file renamed over the old one, so
    // a failed save leaves the old file in place. E_FAIL when the file cannot be written or the
    // table is too large for Load to read back.
    HRESULT Save(const char* path);
    // E_FAIL (table unchanged) when the file cannot be opened or does not decipher to XML.
    HRESULT Load(const char* path);
    // Parses a plain text table. E_FAIL with the table unchanged when the text is not XML;
    // E_FAIL with the table emptied when it is XML without "ScoreTable".
    HRESULT LoadFromText(const char* text);
    // Traces every entry and property; changes nothing.
    void DumpAll() const;

    // The plain one-line text form of the table.
    std::string ToText() const;

    // The largest file Load reads (and so the largest table Save writes).
    static constexpr int kMaxFileSize = 131072;

private:
    using Properties = std::map<std::string, std::string>;
    using Entries = std::map<int, Properties, std::greater<int>>;

    Entries m_entries;
    Entries::iterator m_cursor;
    Entries::iterator m_current;
    char m_value[512];
};

extern CScoreTable g_ScoreTable;
