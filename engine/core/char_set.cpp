/*
 * Keeps a sorted vector of UTF-16 units without duplicates, so that lookup and insertion can both
 * use binary search. Texts are converted to wide form and fed unit by unit through Insert, which
 * raises the changed bit when something new goes in; TestAndClearChanged reads that bit back.
 */
#include "engine/core/char_set.h"

#include <algorithm>

#include <tinyxml.h>

#include "engine/core/text.h"

znCharSet::znCharSet()
{
    m_Units.reserve(224);
    // Set ignores an index without storage, so the bit must be allocated before anything can mark
    // a change.
    m_Changed.Resize(1, false);
    for (int byte = 32; byte <= 255; ++byte) {
        WCHAR unit;
        if (CharToWide(static_cast<unsigned char>(byte), unit, CP_ACP)) Insert(unit, false);
    }
}

int znCharSet::Find(WCHAR unit, bool wantInsertionPoint, bool* missing) const
{
    if (unit == 0) unit = u' ';
    auto it = std::lower_bound(m_Units.begin(), m_Units.end(), unit);
    int index = static_cast<int>(it - m_Units.begin());
    bool found = it != m_Units.end() && *it == unit;
    if (missing) *missing = !found;
    if (found) return index;
    // With units A and C, looking up B gives 1.
    return wantInsertionPoint ? index : -1;
}

void znCharSet::Insert(WCHAR unit, bool markChanged)
{
    auto it = std::lower_bound(m_Units.begin(), m_Units.end(), unit);
    // A unit already held leaves the changed bit as it was.
    if (it != m_Units.end() && *it == unit) return;
    m_Units.insert(it, unit);
    if (markChanged) m_Changed.Set(0, true);
}

bool znCharSet::AddText(const char* text, int encoding, std::u16string& out)
{
    out.clear();
    if (!text || !*text) return false;
    if (!ToWide(text, out, CodePageOf(encoding))) return false;
    for (WCHAR unit : out) Insert(unit, true);
    return true;
}

bool znCharSet::AddXmlAttribute(const TiXmlElement* element, int encoding, const char* attribute,
                                std::u16string& out)
{
    out.clear();
    if (!element || !attribute) return false;
    const char* value = element->Attribute(attribute);
    if (!value) return false;
    return AddText(value, encoding, out);
}

bool znCharSet::TestAndClearChanged(bool clear)
{
    bool changed = m_Changed.Test(0);
    if (changed && clear) m_Changed.Set(0, false);
    return changed;
}
