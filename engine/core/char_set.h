// znCharSet: the one global, sorted set of UTF-16 units that every font atlas holds. A unit's
// position in the set is its cell in the atlases, so adding one moves the cells of all larger
// units; the changed bit tells the font system to rebuild every atlas.
#pragma once

#include <string>
#include <vector>

#include "engine/core/bitset.h"
#include "platform/win32/windows.h"

class TiXmlElement;

class znCharSet {
public:
    // Starts with every printable byte 32..255 of the ANSI code page; the changed bit is clear.
    znCharSet();

    // Index of the unit (0 is looked up as a space). Not found: missing = true and the index at
    // which it would go when wantInsertionPoint, else -1.
    int Find(WCHAR unit, bool wantInsertionPoint, bool* missing = nullptr) const;
    // Converts the text (UTF-8 for encoding 1, else the ANSI code page) into out and adds each
    // unit the set lacks, setting the changed bit. False for an empty or unconvertible text.
    bool AddText(const char* text, int encoding, std::u16string& out);
    // AddText of the attribute's value; false for a null element or a missing attribute.
    bool AddXmlAttribute(const TiXmlElement* element, int encoding, const char* attribute,
                         std::u16string& out);
    // The changed bit; cleared when set and clear is true.
    bool TestAndClearChanged(bool clear);

    const std::vector<WCHAR>& Units() const { return m_Units; }
    int Size() const { return static_cast<int>(m_Units.size()); }

private:
    void Insert(WCHAR unit, bool markChanged);

    std::vector<WCHAR> m_Units;
    znBitSet m_Changed;
};

// The process's character set, constructed before the entry point runs.
extern znCharSet g_CharSet;
