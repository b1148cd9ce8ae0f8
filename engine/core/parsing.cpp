#include "engine/core/parsing.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

#include "engine/core/random.h"

namespace {

template <class C> bool IsSeparator(C c) { return c == C(' ') || c == C('(') || c == C(')'); }

template <class C> C LowerAscii(C c)
{
    return (c >= C('A') && c <= C('Z')) ? C(c - C('A') + C('a')) : c;
}

template <class C> bool IsBlank(C c)
{
    return c == C(' ') || c == C('\t') || c == C('\n') || c == C('\r') || c == C('\v') ||
           c == C('\f');
}

template <class C> bool IsDigit(C c) { return c >= C('0') && c <= C('9'); }

// A token [begin, end) that starts with "rnd" in any case.
template <class C> bool IsRandomToken(const C* begin, const C* end)
{
    return end - begin >= 3 && LowerAscii(begin[0]) == C('r') && LowerAscii(begin[1]) == C('n') &&
           LowerAscii(begin[2]) == C('d');
}

// For a number text [-]digits[.digits][e[sign]digits] that is not zero: whether its first
// significant digit stands before the decimal point once the exponent is applied.
inline bool IsBeyondOne(const std::string& text)
{
    size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    long long exponent = 0;
    if (e != std::string::npos) {
        size_t i = e + 1;
        bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        for (; i < text.size(); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000000LL);
        if (negative) exponent = -exponent;
    }
    size_t point = mantissa.find('.');
    if (point == std::string::npos) point = mantissa.size();
    size_t first = mantissa.find_first_of("123456789");
    if (first == std::string::npos) return false;
    // Places of the first significant digit relative to the point: 1 for the units digit.
    long long place = first < point ? static_cast<long long>(point - first)
                                    : -static_cast<long long>(first - point - 1);
    return place + exponent > 0;
}

// Decimal only, whatever the locale: [blanks][sign]digits[.digits][(e|E)[sign]digits]. No hex,
// no "inf" or "nan". A token that does not begin with a number reads 0.
template <class C> float ReadFloat(const C* p, const C* end)
{
    while (p < end && IsBlank(*p)) ++p;
    std::string text;
    if (p < end && (*p == C('+') || *p == C('-'))) {
        if (*p == C('-')) text += '-';
        ++p;
    }
    bool digits = false;
    while (p < end && IsDigit(*p)) text += char(*p++), digits = true;
    if (p < end && *p == C('.')) {
        text += '.';
        ++p;
        while (p < end && IsDigit(*p)) text += char(*p++), digits = true;
    }
    if (!digits) return 0.0f;
    if (p < end && (*p == C('e') || *p == C('E'))) {
        const C* q = p + 1;
        std::string exponent = "e";
        if (q < end && (*q == C('+') || *q == C('-'))) exponent += char(*q++);
        if (q < end && IsDigit(*q)) {
            while (q < end && IsDigit(*q)) exponent += char(*q++);
            text += exponent;
        }
    }
    double value = 0.0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large reads as the largest float; too small as zero. Which one it is follows from
        // the decimal place of the first significant digit, so that a value written out in full
        // ("0.000...1") counts as small just like one with a negative exponent.
        return IsBeyondOne(text) ? (text[0] == '-' ? -FLT_MAX : FLT_MAX) : 0.0f;
    }
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

// [blanks][sign]digits, saturating at the 32-bit limits.
template <class C> int ReadInt(const C* p, const C* end)
{
    while (p < end && IsBlank(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == C('+') || *p == C('-'))) negative = *p++ == C('-');
    long long value = 0;
    while (p < end && IsDigit(*p)) {
        value = value * 10 + (*p++ - C('0'));
        if (value > 1LL + INT_MAX) value = 1LL + INT_MAX;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Past `count` tokens, stopping at the separator after the last one or at the end.
template <class C> const C* SkipTokens(const C* p, int count)
{
    while (*p != C(0)) {
        if (IsSeparator(*p)) {
            ++p;
            continue;
        }
        while (*p != C(0) && !IsSeparator(*p)) ++p;
        if (--count == 0) break;
    }
    return p;
}

struct FloatTraits {
    using T = float;
    template <class C> static T Read(const C* b, const C* e) { return ReadFloat(b, e); }
    static T Random(T a, T b) { return RandomFloat(a, b); }
};

struct IntTraits {
    using T = int;
    template <class C> static T Read(const C* b, const C* e) { return ReadInt(b, e); }
    static T Random(T a, T b) { return RandomInt(a, b); }
};

template <class Traits, class C>
int ParseList(const C** cursor, typename Traits::T* out, int n, const typename Traits::T* ranges,
              int depth)
{
    using T = typename Traits::T;
    for (int k = 0; k < n; ++k) out[k] = T(0);
    if (!cursor || !*cursor || n <= 0) return 0;

    const C* p = *cursor;
    const C* token = nullptr;
    int i = 0;
    while (i < n) {
        C c = *p;
        if (c != C(0) && !IsSeparator(c)) {
            if (!token) token = p;
            ++p;
            continue;
        }
        if (token) {
            if (IsRandomToken(token, p)) {
                if (ranges) {
                    out[i] = Traits::Random(ranges[i], ranges[n + i]);
                } else if (c != C(0)) {
                    // The range follows inline: two more values, which may be random themselves.
                    // Past the nesting limit the value reads 0 and its range is skipped all the same.
                    T range[2];
                    const C* q = p;
                    if (depth < kMaxRandomNesting) {
                        int got = ParseList<Traits>(&q, range, 2, static_cast<const T*>(nullptr),
                                                    depth + 1);
                        out[i] = got == 2 ? Traits::Random(range[0], range[1]) : T(0);
                    } else {
                        q = SkipTokens(q, 2);  // too deep: reads 0, without drawing
                    }
                    p = q;
                    token = nullptr;
                    ++i;
                    if (*p == C(0)) break;
                    continue;
                }
                // "rnd" at the very end without a table reads 0 (already there).
            } else {
                out[i] = Traits::Read(token, p);
            }
            token = nullptr;
            ++i;
            if (i >= n) break;
        }
        if (c == C(0)) break;
        ++p;
    }
    *cursor = p;
    return i;
}

}  // namespace

int ParseFloatList(const char** cursor, float* out, int n, const float* ranges)
{
    return ParseList<FloatTraits>(cursor, out, n, ranges, 0);
}
int ParseFloatListW(const WCHAR** cursor, float* out, int n, const float* ranges)
{
    return ParseList<FloatTraits>(cursor, out, n, ranges, 0);
}
int ParseIntList(const char** cursor, int* out, int n, const int* ranges)
{
    return ParseList<IntTraits>(cursor, out, n, ranges, 0);
}
int ParseIntListW(const WCHAR** cursor, int* out, int n, const int* ranges)
{
    return ParseList<IntTraits>(cursor, out, n, ranges, 0);
}

int ParseFloats(const char* text, float* out, int n, const float* ranges)
{
    return ParseFloatList(&text, out, n, ranges);
}
int ParseFloatsW(const WCHAR* text, float* out, int n, const float* ranges)
{
    return ParseFloatListW(&text, out, n, ranges);
}
int ParseInts(const char* text, int* out, int n, const int* ranges)
{
    return ParseIntList(&text, out, n, ranges);
}
int ParseIntsW(const WCHAR* text, int* out, int n, const int* ranges)
{
    return ParseIntListW(&text, out, n, ranges);
}

namespace {

template <class C> size_t Length(const C* text)
{
    size_t n = 0;
    while (text[n] != C(0)) ++n;
    return n;
}

template <class C> uint32_t ParseColorT(const C* text)
{
    if (!text) return 0;
    if (Length(text) == 10 && (text[1] == C('x') || text[1] == C('X'))) {
        // One unsigned number whose prefix picks the base: "0x" hexadecimal, else the decimal
        // value of the leading digits (which can only be the first character).
        uint32_t value = 0;
        if (text[0] == C('0')) {
            for (const C* p = text + 2; *p; ++p) {
                C c = LowerAscii(*p);
                int digit = IsDigit(c)                     ? int(c - C('0'))
                            : (c >= C('a') && c <= C('f')) ? int(c - C('a')) + 10
                                                           : -1;
                if (digit < 0) break;
                value = value << 4 | uint32_t(digit);
            }
        } else if (IsDigit(text[0])) {
            value = uint32_t(text[0] - C('0'));
        }
        return value;
    }
    int v[4];
    const C* cursor = text;
    if (ParseList<IntTraits>(&cursor, v, 4, static_cast<const int*>(nullptr), 0) < 4) return 0;
    return uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | uint32_t(v[3]);
}

bool EqualsWord(const char* text, const char* word)
{
    for (; *text && *word; ++text, ++word)
        if (LowerAscii(*text) != *word) return false;
    return *text == 0 && *word == 0;
}

}  // namespace

uint32_t ParseColor(const char* text) { return ParseColorT(text); }
uint32_t ParseColorW(const WCHAR* text) { return ParseColorT(text); }

bool ParseBoolTrue(const char* text)
{
    return text && (EqualsWord(text, "yes") || EqualsWord(text, "true") || EqualsWord(text, "1") ||
                    EqualsWord(text, "on"));
}

bool ParseBoolFalse(const char* text)
{
    return text && (EqualsWord(text, "no") || EqualsWord(text, "false") || EqualsWord(text, "0") ||
                    EqualsWord(text, "off"));
}
