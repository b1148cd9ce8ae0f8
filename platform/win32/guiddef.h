// GUIDs, shared by the COM-style layers (DirectInput, the .X file interface).
#pragma once

#include <cstdint>

#ifndef GUID_DEFINED
#define GUID_DEFINED
// Holds a 16-byte identifier without padding (4 + 2 + 2 + 8) and compares it by value, so copies
// at different addresses match.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#endif
typedef const GUID& REFGUID;
// Same type as REFGUID, so overloads cannot differ by these two alone.
typedef const GUID& REFIID;
