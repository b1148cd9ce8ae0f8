/*
 * Turns text between code pages and UTF-16, tells UTF-8 files from ANSI ones and folds the case of
 * map keys. Conversions run in two passes: the first call measures, the second fills a string
 * resized to that count, and a failure in either leaves the output empty. The std::string forms
 * hand over c_str(), so text ends at its first zero there too. Case folding rests on one
 * ASCII-only helper, which keeps keys independent of the locale.
 */
#include "engine/core/text.h"

#include <cstring>

bool ToWide(const char* text, std::u16string& out, UINT codePage)
{
    out.clear();
    if (!text || !*text) return false;
    int length = static_cast<int>(std::strlen(text));
    // The length passed leaves out the terminating zero, so n does too and out.size() is the exact
    // text length.
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, length, out.data(), n) != n) {
        out.clear();
        return false;
    }
    return true;
}

bool ToWide(const std::string& text, std::u16string& out, UINT codePage)
{
    return ToWide(text.c_str(), out, codePage);
}

bool ToNarrow(const WCHAR* text, std::string& out, UINT codePage)
{
    out.clear();
    if (!text || !*text) return false;
    int length = lstrlenW(text);
    int n = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    if (WideCharToMultiByte(codePage, 0, text, length, out.data(), n, nullptr, nullptr) != n) {
        out.clear();
        return false;
    }
    return true;
}

bool ToNarrow(const std::u16string& text, std::string& out, UINT codePage)
{
    return ToNarrow(text.c_str(), out, codePage);
}

bool CharToWide(unsigned char byte, WCHAR& out, UINT codePage)
{
    char in = static_cast<char>(byte);
    WCHAR units[2] = {0, 0};
    // A lone lead byte of a multi-byte character fails here and leaves out untouched; byte 0
    // succeeds and gives unit 0.
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, units, 2) != 1) return false;
    out = units[0];
    return true;
}

UINT CodePageOf(int encoding) { return encoding == ZN_ENCODING_UTF8 ? CP_UTF8 : CP_ACP; }

int DetectTextEncoding(FILE* file)
{
    if (!file) return ZN_ENCODING_ANSI;
    long position = std::ftell(file);
    int result = ZN_ENCODING_ANSI;
    char text[1024] = {};
    if (std::fseek(file, 0, SEEK_SET) == 0 && std::fread(text, 1, 3, file) == 3) {
        if (static_cast<unsigned char>(text[0]) == 0xEF &&
            static_cast<unsigned char>(text[1]) == 0xBB &&
            static_cast<unsigned char>(text[2]) == 0xBF) {
            result = ZN_ENCODING_UTF8;
        } else {
            // 3 + 1020 fills at most 1023 bytes, which keeps text[1023] free for the closing zero.
            size_t total = 3 + std::fread(text + 3, 1, 1020, file);
            text[total] = 0;  // the text also ends at its first zero byte
            for (char* p = text; *p; ++p)
                if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
            if (std::strstr(text, "utf8") || std::strstr(text, "utf-8")) result = ZN_ENCODING_UTF8;
        }
    }
    if (position >= 0) std::fseek(file, position, SEEK_SET);
    return result;
}

int DetectFileEncoding(const char* path)
{
    std::u16string wide;
    // The path is taken as ANSI whatever the file holds; one that cannot be converted counts as a
    // file that cannot be opened.
    if (!ToWide(path, wide, CP_ACP)) return ZN_ENCODING_ANSI;
    FILE* file = _wfopen(wide.c_str(), u"rb");
    if (!file) return ZN_ENCODING_ANSI;
    int result = DetectTextEncoding(file);
    std::fclose(file);
    return result;
}

namespace {
// Bytes from 0x80 up lie outside A to Z whether char is signed or not, so UTF-8 sequences pass
// unchanged.
template <class C> C Lower(C c)
{
    return (c >= C('A') && c <= C('Z')) ? C(c - C('A') + C('a')) : c;
}
}  // namespace

void ToLowerInPlace(std::string& text)
{
    for (char& c : text) c = Lower(c);
}

void ToLowerInPlace(char* text)
{
    for (; text && *text; ++text) *text = Lower(*text);
}

void ToLowerInPlaceW(std::u16string& text)
{
    for (char16_t& c : text) c = Lower(c);
}

void ToLowerInPlaceW(WCHAR* text)
{
    for (; text && *text; ++text) *text = Lower(*text);
}

void ToLowerKey(const std::u16string& text, std::u16string& out)
{
    out = text;
    ToLowerInPlaceW(out);
}

std::string ToLowerCopy(const std::string& text)
{
    std::string out = text;
    ToLowerInPlace(out);
    return out;
}

std::u16string ToLowerCopyW(const std::u16string& text)
{
    std::u16string out = text;
    ToLowerInPlaceW(out);
    return out;
}

bool EqualsNoCase(const char* a, const char* b)
{
    // Null equals only null, not the empty text.
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    // At least one text has ended here: "ab" against "abc" compares 0 with 'c' and differs.
    return *a == *b;
}

WCHAR KeyToChar(UINT virtualKey, UINT scanCode)
{
    HKL layout = GetKeyboardLayout(0);
    if (!layout) return 0;
    // Holds all 256 virtual keys, so Shift and Ctrl shape the result: Ctrl+A gives 1.
    BYTE state[256];
    if (!GetKeyboardState(state)) return 0;
    WCHAR unit[1] = {0};
    // A dead key reports a negative count and leaves its spacing form.
    if (ToUnicodeEx(virtualKey, scanCode, state, unit, 1, 0, layout) == 0) return 0;
    return unit[0];
}
