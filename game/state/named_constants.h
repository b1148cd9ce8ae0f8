// The names that game XML files use for Direct3D states, joint types and character sets, and the
// two small number readers that the object and material readers share.
#pragma once

#include "platform/win32/windows.h"

struct NamedConstant {
    const char* name;
    int value;
};

// The whole table in its search order (212 rows).
extern const NamedConstant g_NamedConstants[];
extern const int g_NamedConstantCount;

// The value of the first row whose name matches without regard to case; -1 when none does
// (and for a null name).
int LookupNamedConstant(const char* name);

// "%f %f %f" into v[0..2]; numbers that are not there leave their float as it was.
// E_FAIL for a null text, else 0.
HRESULT ParseVec3(const char* text, float* v);

// "%f %f %f %f" with the first number stored in v[3] and the next three in v[0..2]: a
// quaternion written w first, or a colour written alpha first into r, g, b, a.
HRESULT ParseQuat(const char* text, float* v);
