/*
 * Stores one value in all its forms at once: integer, float, bool, narrow and wide text. Each
 * setter first calls Clear with its type, then derives the other forms from the value given, so a
 * later read needs no conversion.
 */
#include "engine/core/variant.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "engine/core/parsing.h"
#include "engine/core/text.h"

namespace {
// Copies unit by unit, which is correct only for ASCII such as the numbers and words made here.
std::u16string Widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// The integer nearest to x, halves to the even neighbour, kept within 32 bits.
int32_t NearestInt(float x)
{
    if (std::isnan(x)) return 0;
    // 2.5 gives 2 and 3.5 gives 4. The limits are compared as double because float cannot hold
    // INT32_MAX.
    double r = std::nearbyint(static_cast<double>(x));
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// "%.5f" of the value, whatever the locale.
std::string Fixed5(float x)
{
    char text[512];
    auto result = std::to_chars(text, text + sizeof text, static_cast<double>(x),
                                std::chars_format::fixed, 5);
    // to_chars writes no terminating zero, so the length comes from result.ptr.
    return std::string(text, result.ptr);
}
}  // namespace

void znVariant::Clear(int32_t type)
{
    m_Type = type;
    m_Int = 0;
    m_Bool = false;
    m_Float = 0.0f;
    m_String.clear();
    m_WString.clear();
}

void znVariant::SetBool(bool b)
{
    Clear(kBool);
    m_Bool = b;
    m_Int = b ? 1 : 0;
    m_Float = b ? 1.0f : 0.0f;
    m_String = b ? "true" : "false";
    m_WString = Widen(m_String);
}

void znVariant::SetInt(int v)
{
    Clear(kInt);
    m_Int = v;
    m_Float = static_cast<float>(v);
    m_Bool = v != 0;
    m_String = std::to_string(v);
    m_WString = Widen(m_String);
}

void znVariant::SetFloat(float x)
{
    Clear(kFloat);
    m_Float = x;
    m_Int = NearestInt(x);
    // Taken from the float, not the rounded integer: 0.25 has integer 0 but is true.
    m_Bool = x != 0.0f;
    m_String = Fixed5(x);
    m_WString = Widen(m_String);
}

void znVariant::SetString(const std::string& s)
{
    // Runs before s is read, so s must not be this variant's own text.
    Clear(kString);
    if (s.empty()) return;
    m_String = s;
    // A text holding "rnd" draws twice: once for the whole number, once for the float.
    int v = 0;
    ParseInts(s.c_str(), &v, 1, nullptr);
    m_Int = v;
    float f = 0.0f;
    ParseFloats(s.c_str(), &f, 1, nullptr);
    m_Float = f;
    ToWide(s, m_WString, CP_ACP);
    // Follows the integer alone, unlike SetFloat.
    m_Bool = m_Int != 0;
}

// Null becomes an empty value of type kString.
void znVariant::SetCString(const char* s)
{
    if (!s) {
        Clear(kString);
        return;
    }
    SetString(std::string(s));
}

void znVariant::SetWString(const std::u16string& s)
{
    Clear(kWString);
    if (s.empty()) return;
    m_WString = s;
    int v = 0;
    ParseIntsW(s.c_str(), &v, 1, nullptr);
    m_Int = v;
    float f = 0.0f;
    ParseFloatsW(s.c_str(), &f, 1, nullptr);
    m_Float = f;
    // Characters missing from the ANSI code page are replaced here; m_WString keeps them.
    ToNarrow(s, m_String, CP_ACP);
    m_Bool = m_Int != 0;
}
