// Text conversion as Windows does it, UTF-16 string helpers, and character classes.
//
// The ANSI code page is Windows-1252. Its five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// map to the C1 controls of the same value, as Windows maps them, so every byte converts to
// exactly one unit and none is ever "invalid". The reverse direction has no best-fit guesses: a
// character outside the page becomes the default character.
#include "platform/win32/paths.h"
#include "platform/win32/src/internal.h"
#include "platform/win32/windows.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace zn::win32 {
namespace {

// 0x80..0x9F of Windows-1252; the rest of the page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Inverse of AnsiToUnit, with -1 for a unit the page lacks. Units 0x80..0x9F must go through the
// table: U+2122 is found at index 25 and gives 0x99, U+0081 gives 0x81, but U+0080 is not in the
// table and gives -1.
int AnsiByteFromUnit(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == unit) return 0x80 + i;
    return -1;
}

// The OEM code page is served by the same Windows-1252 table.
bool IsAnsiCodePage(UINT cp) { return cp == CP_ACP || cp == CP_1252 || cp == CP_OEMCP; }

// One UTF-8 sequence from s[0..n). Returns the bytes used (>= 1); *cp is the code point or -1 when
// the bytes are not a valid sequence (the maximal subpart of a bad sequence is consumed at once,
// so each bad sequence yields one replacement, the way Unicode recommends).
int DecodeUtf8(const unsigned char* s, size_t n, int32_t* cp)
{
    // n must be at least 1, as the first byte is read unchecked.
    unsigned char b = s[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    int need;
    int32_t value;
    // Bounds for the first continuation byte only; the lead bytes E0, ED, F0 and F4 narrow them,
    // and later bytes use the full 0x80..0xBF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        value = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;  // no overlong forms
        if (b == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        value = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        *cp = -1;
        return 1;
    }
    size_t used = 1;
    for (int i = 0; i < need; ++i) {
        // The input ends inside a sequence: what was read so far counts as one bad sequence.
        if (used >= n) {
            *cp = -1;
            return (int)used;
        }
        unsigned char c = s[used];
        unsigned char first = (i == 0) ? lo : 0x80;
        unsigned char last = (i == 0) ? hi : 0xBF;
        // The offending byte is not consumed, since it may start a sequence of its own. E2 82 41
        // returns 2 with -1, and the next call reads 41 as "A".
        if (c < first || c > last) {
            *cp = -1;
            return (int)used;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (c & 0x3F);
        ++used;
    }
    *cp = value;
    return (int)used;
}

// out needs room for 4 bytes. Surrogates and values above U+10FFFF are not checked here;
// UnitsToUtf8 never passes them.
size_t EncodeUtf8(uint32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (cp >> 18));
    out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

// Appends to out; false on an invalid sequence when strict.
bool Utf8ToUnits(const char* src, size_t n, bool strict, std::u16string& out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    size_t i = 0;
    while (i < n) {
        int32_t cp;
        i += DecodeUtf8(s + i, n - i, &cp);
        if (cp < 0) {
            // Units converted before the bad sequence stay in out.
            if (strict) return false;
            out.push_back(0xFFFD);
        } else if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten bits
            // 0x200 give 0xDE00.
            cp -= 0x10000;
            out.push_back((char16_t)(0xD800 + (cp >> 10)));
            out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back((char16_t)cp);
        }
    }
    return true;
}

bool UnitsToUtf8(const char16_t* s, size_t n, bool strict, std::string& out)
{
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        // The test of i + 1 keeps a high surrogate at the very end from reading past the text; it
        // falls to the next branch as a lone one.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i skips the
            // low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict) return false;
            // A lone surrogate has no valid UTF-8 form, so it becomes the replacement character,
            // three bytes EF BF BD.
            cp = 0xFFFD;
        }
        out.append(buf, EncodeUtf8(cp, buf));
    }
    return true;
}

}  // namespace

char16_t AnsiToUnit(unsigned char byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? kCp1252High[byte - 0x80] : (char16_t)byte;
}

// Lenient, like Utf8ToUtf16 below: bad input turns into replacement characters and the call cannot
// report it.
std::string Utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    UnitsToUtf8(text.data(), text.size(), false, out);
    return out;
}

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    Utf8ToUnits(text.data(), text.size(), false, out);
    return out;
}

std::u16string AnsiToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char c : text) out.push_back(AnsiToUnit(c));
    return out;
}

// One byte for each unit, so the length is kept and a surrogate pair gives two "?".
// WideCharToMultiByte gives one for the pair.
std::string Utf16ToAnsi(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text) {
        int b = AnsiByteFromUnit(u);
        out.push_back(b < 0 ? '?' : (char)b);
    }
    return out;
}

// The bytes are read as the ANSI code page even when they form valid UTF-8: C3 A9 becomes the two
// units U+00C3 U+00A9. Null gives an empty string.
std::u16string WideFromUtf8OrAnsi(const char* text)
{
    return text ? AnsiToUtf16(text) : std::u16string();
}

// Lower case for ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals; other units come
// back unchanged. One unit always gives one unit, and only zero gives zero, which the comparisons
// below rely on to find the end of a string.
char16_t FoldCase(char16_t c)
{
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? (char16_t)(c + 32) : c;
    // 0xD7 is the multiplication sign and 0x3A2 is unassigned; both lie inside runs of capitals
    // but have no lower case 32 above.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return (char16_t)(c + 32);
    if (c >= 0x400 && c <= 0x40F) return (char16_t)(c + 80);
    // Without these exceptions the pairing would fold U+0130 to U+0131 and U+0138 to U+0139, which
    // are different letters.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F) {
        // Latin Extended-A pairs its letters upper/lower; the run 0x139..0x148 and 0x179..0x17E
        // pair odd with even instead of even with odd.
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper) return (c & 1) ? (char16_t)(c + 1) : c;
        // The lower case of U+0178 lies in Latin-1; the even/odd rule would give U+0179.
        if (c == 0x178) return 0xFF;
        return (c & 1) ? c : (char16_t)(c + 1);
    }
    return c;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b)
{
    // Folding never changes the length, so texts of different size cannot be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

}  // namespace zn::win32

using zn::win32::AnsiByteFromUnit;
using zn::win32::AnsiToUnit;

// The converted text to the caller as both conversions do it: its length for a size query,
// else copied whole; too small a buffer gets what fits and ERROR_INSUFFICIENT_BUFFER.
namespace {
template <typename Text, typename Unit> int HandOut(const Text& out, Unit* dst, int dstSize)
{
    // The result is an int, so a longer text could not be reported.
    if (out.size() > (size_t)INT32_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A size query never looks at dst, which may be null.
    if (dstSize == 0) return (int)out.size();
    if (out.size() > (size_t)dstSize) {
        memcpy(dst, out.data(), (size_t)dstSize * sizeof(Unit));
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // No terminator is added: out holds one only if the source span included it.
    memcpy(dst, out.data(), out.size() * sizeof(Unit));
    return (int)out.size();
}
}  // namespace

UINT GetACP() { return CP_1252; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLength, LPWSTR dst,
                        int dstSize)
{
    // A null dst is allowed only with size 0, and converting in place is refused.
    if (!src || srcLength == 0 || srcLength < -1 || dstSize < 0 || (dstSize > 0 && !dst) ||
        (const void*)src == (const void*)dst) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted: "abc" returns 4 with -1, and 3 with length
    // 3.
    size_t n = srcLength == -1 ? strlen(src) + 1 : (size_t)srcLength;
    std::u16string out;
    if (codePage == CP_UTF8) {
        if (flags & ~(DWORD)MB_ERR_INVALID_CHARS) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // Strict failure is found before HandOut runs, so dst stays untouched, and a size query
        // fails in the same way.
        if (!zn::win32::Utf8ToUnits(src, n, (flags & MB_ERR_INVALID_CHARS) != 0, out)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else if (zn::win32::IsAnsiCodePage(codePage)) {
        // MB_ERR_INVALID_CHARS is accepted but has nothing to reject, as every byte has a unit.
        if (flags & ~(DWORD)(MB_ERR_INVALID_CHARS | MB_PRECOMPOSED)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) out.push_back(AnsiToUnit((unsigned char)src[i]));
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return HandOut(out, dst, dstSize);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLength, LPSTR dst,
                        int dstSize, LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    if (!src || srcLength == 0 || srcLength < -1 || dstSize < 0 || (dstSize > 0 && !dst) ||
        (const void*)src == (const void*)dst) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = srcLength == -1 ? wcslen(src) + 1 : (size_t)srcLength;
    std::string out;
    if (codePage == CP_UTF8) {
        if (flags & ~(DWORD)WC_ERR_INVALID_CHARS) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // UTF-8 can express every character, so a default character or a flag for its use is an
        // error here, as on Windows.
        if (defaultChar || usedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (!zn::win32::UnitsToUtf8(src, n, (flags & WC_ERR_INVALID_CHARS) != 0, out)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else if (zn::win32::IsAnsiCodePage(codePage)) {
        if (flags & ~(DWORD)WC_NO_BEST_FIT_CHARS) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // Only the first byte of defaultChar is used.
        char fallback = defaultChar ? defaultChar[0] : '?';
        bool used = false;
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            // The units 0041 D83D DE00 0042 give "A?B": the high half fails the lookup and the low
            // half is skipped along with it.
            int b = AnsiByteFromUnit(src[i]);
            if (b < 0) {
                used = true;
                out.push_back(fallback);
                // A pair stands for one character and takes one default character.
                if (src[i] >= 0xD800 && src[i] <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 &&
                    src[i + 1] <= 0xDFFF)
                    ++i;
            } else {
                out.push_back((char)b);
            }
        }
        // Set before HandOut, so a size query or too small a buffer reports it too.
        if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return HandOut(out, dst, dstSize);
}

// Unlike wcslen and strlen, these accept null and return 0.
int lstrlenW(LPCWSTR text) { return text ? (int)wcslen(text) : 0; }
int lstrlenA(LPCSTR text) { return text ? (int)strlen(text) : 0; }

// WCHAR is 16 bits wide here while the Linux wchar_t has 32, so the C library's wide functions
// cannot read these strings. The result counts units, so a surrogate pair counts as two.
size_t wcslen(const WCHAR* text)
{
    const WCHAR* p = text;
    while (*p) ++p;
    return (size_t)(p - text);
}

int wcscmp(const WCHAR* a, const WCHAR* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // Both units fit easily in an int, so the difference cannot overflow. At the end of the
    // shorter string its zero makes it sort first.
    return (int)*a - (int)*b;
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return (int)a[i] - (int)b[i];
        // The units are equal at this point, so a zero means both strings ended; reading on would
        // pass their terminators.
        if (!a[i]) return 0;
    }
    return 0;
}

// Copies the terminator as well; dst must have room for it.
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src)
{
    WCHAR* d = dst;
    while ((*d++ = *src++) != 0) {}
    return dst;
}

WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t count)
{
    size_t i = 0;
    for (; i < count && src[i]; ++i) dst[i] = src[i];
    // The rest of dst is filled with zeros. When src has count units or more nothing is left to
    // fill and dst gets no terminator: "abcd" with count 3 leaves "abc" unterminated.
    for (; i < count; ++i) dst[i] = 0;
    return dst;
}

WCHAR* wcscat(WCHAR* dst, const WCHAR* src)
{
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

const WCHAR* wcschr(const WCHAR* text, WCHAR ch)
{
    for (;; ++text) {
        // Tested before the end check, so searching for 0 finds the terminator.
        if (*text == ch) return text;
        if (!*text) return nullptr;
    }
}

// The cast picks the const overload; without it this function would call itself.
WCHAR* wcschr(WCHAR* text, WCHAR ch) { return const_cast<WCHAR*>(wcschr((const WCHAR*)text, ch)); }

const WCHAR* wcsrchr(const WCHAR* text, WCHAR ch)
{
    const WCHAR* found = nullptr;
    for (;; ++text) {
        // Also runs on the terminator, so a search for 0 returns the end of the text.
        if (*text == ch) found = text;
        if (!*text) return found;
    }
}

WCHAR* wcsrchr(WCHAR* text, WCHAR ch)
{
    return const_cast<WCHAR*>(wcsrchr((const WCHAR*)text, ch));
}

const WCHAR* wcsstr(const WCHAR* text, const WCHAR* part)
{
    size_t n = wcslen(part);
    // An empty part matches at the start, even in an empty text.
    if (n == 0) return text;
    // wcsncmp stops at the first difference, and the terminator of text differs from any unit of
    // part, so a part longer than the remaining text does not read past its end.
    for (; *text; ++text)
        if (wcsncmp(text, part, n) == 0) return text;
    return nullptr;
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        WCHAR ca = zn::win32::FoldCase(a[i]), cb = zn::win32::FoldCase(b[i]);
        // The order is that of the folded units: "_" (0x5F) sorts before "A", which compares as
        // 0x61.
        if (ca != cb) return (int)ca - (int)cb;
        if (!ca) return 0;
    }
    return 0;
}

// The largest count means no limit; the terminators end the comparison.
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, (size_t)-1); }

int _strnicmp(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // Through unsigned char, so bytes from 0x80 up sort after ASCII. Only ASCII letters are
        // folded: 0xC4 and 0xE4 differ here, while _wcsnicmp treats U+00C4 and U+00E4 as equal.
        int ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (ca >= 'A' && ca <= 'Z') ca += 32;
        if (cb >= 'A' && cb <= 'Z') cb += 32;
        if (ca != cb) return ca - cb;
        if (!ca) return 0;
    }
    return 0;
}

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, (size_t)-1); }

namespace {
// The game runs in the "C" locale (its number parsing depends on it); the character classes of
// Unicode come from a locale of their own.
locale_t UnicodeLocale()
{
    // Created on first use and kept for the life of the process. A system without this locale
    // gives 0, which is kept as well, and the callers then use their own ranges.
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    return loc;
}
}  // namespace

BOOL IsCharAlphaW(WCHAR ch)
{
    // Half of a surrogate pair is not a character by itself.
    if (ch >= 0xD800 && ch <= 0xDFFF) return FALSE;
    if (locale_t loc = UnicodeLocale()) return iswalpha_l((wint_t)ch, loc) ? TRUE : FALSE;
    // Fallback for ASCII and Latin-1 only. Setting bit 32 turns "A" (0x41) into "a" (0x61); 0xD7
    // and 0xF7 are the multiplication and division signs.
    return ((ch | 32) >= 'a' && (ch | 32) <= 'z') ||
           (ch >= 0xC0 && ch <= 0xFF && ch != 0xD7 && ch != 0xF7);
}

BOOL IsCharAlphaNumericW(WCHAR ch)
{
    if (ch >= '0' && ch <= '9') return TRUE;
    if (ch >= 0xD800 && ch <= 0xDFFF) return FALSE;
    if (locale_t loc = UnicodeLocale()) return iswalnum_l((wint_t)ch, loc) ? TRUE : FALSE;
    // Reached only without the locale; the digits were answered above, so letters are what
    // remains.
    return IsCharAlphaW(ch);
}
