// Wide formatting with the Windows meanings of the conversions.
//
// In a wide format "%s" and "%c" take wide text and "%S" and "%C" narrow text (the ANSI code
// page), the other way round from the C standard; "%hs"/"%hc" are narrow and "%ls"/"%lc"/"%ws"
// wide whatever the function. Numbers are formatted by the C library in the "C" locale.
#include "platform/win32/paths.h"
#include "platform/win32/src/internal.h"

#include <cstdio>
#include <string>

namespace zn::win32 {
namespace {

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    char size = 0;  // 'h', 'l', 'L' (ll / I64), 'w'
};

void Pad(std::u16string& out, const std::u16string& text, const Spec& spec)
{
    size_t width = spec.width < 0 ? 0 : (size_t)spec.width;
    bool left = spec.flags.find('-') != std::string::npos;
    if (!left && text.size() < width)
        out.append(width - text.size(), u' ');
    out += text;
    if (left && text.size() < width)
        out.append(width - text.size(), u' ');
}

std::string NumberFormat(const Spec& spec, const char* length, char conversion)
{
    std::string f = "%" + spec.flags;
    if (spec.width >= 0)
        f += std::to_string(spec.width);
    if (spec.precision >= 0)
        f += "." + std::to_string(spec.precision);
    f += length;
    f += conversion;
    return f;
}

template <class T>
std::string CFormat(const std::string& format, T value)
{
    int n = snprintf(nullptr, 0, format.c_str(), value);
    if (n <= 0)
        return {};
    std::string text((size_t)n + 1, '\0');
    snprintf(text.data(), text.size(), format.c_str(), value);
    text.resize((size_t)n);
    return text;
}

std::u16string Widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string Format(const char16_t* format, va_list args)
{
    std::u16string out;
    const char16_t* p = format;
    while (*p) {
        if (*p != u'%') {
            out.push_back(*p++);
            continue;
        }
        const char16_t* start = p++;
        if (*p == u'%') {
            out.push_back(u'%');
            ++p;
            continue;
        }
        Spec spec;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'0' || *p == u'#')
            spec.flags.push_back((char)*p++);
        if (*p == u'*') {
            spec.width = va_arg(args, int);
            if (spec.width < 0) {
                spec.flags.push_back('-');
                spec.width = -spec.width;
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9' && spec.width < 100000)
                spec.width = (spec.width < 0 ? 0 : spec.width * 10) + (*p++ - u'0');
        }
        if (*p == u'.') {
            ++p;
            spec.precision = 0;
            if (*p == u'*') {
                spec.precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9' && spec.precision < 100000)
                    spec.precision = spec.precision * 10 + (*p++ - u'0');
            }
        }
        if (*p == u'h') {
            spec.size = 'h';
            ++p;
        } else if (*p == u'l') {
            spec.size = 'l';
            ++p;
            if (*p == u'l') {
                spec.size = 'L';
                ++p;
            }
        } else if (*p == u'w') {
            spec.size = 'w';
            ++p;
        } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
            spec.size = 'L';
            p += 3;
        } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else if (*p == u'z' || *p == u'I') {
            spec.size = 'z';
            ++p;
        }
        char16_t c = *p;
        if (!c) {
            out.append(start, p);  // a lone '%' at the end stays as it is
            break;
        }
        ++p;
        switch (c) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            char conv = (char)c;
            std::string text;
            if (spec.size == 'L')
                text = CFormat(NumberFormat(spec, "ll", conv), va_arg(args, long long));
            else if (spec.size == 'z')
                text = CFormat(NumberFormat(spec, "z", conv), va_arg(args, size_t));
            else if (spec.size == 'h') {
                int v = va_arg(args, int);
                text = CFormat(NumberFormat(spec, "h", conv), v);
            } else  // "l" is 32 bits on Windows, as int is
                text = CFormat(NumberFormat(spec, "", conv), va_arg(args, int));
            out += Widen(text);
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            std::string text = CFormat(NumberFormat(spec, "", (char)c), va_arg(args, double));
            out += Widen(text);
            break;
        }
        case u'p':
            Pad(out, Widen(CFormat("%016llX", (unsigned long long)(uintptr_t)va_arg(args, void*))), spec);
            break;
        case u'c':
        case u'C': {
            int v = va_arg(args, int);
            bool narrow = spec.size == 'h' || (c == u'C' && spec.size != 'l' && spec.size != 'w');
            std::u16string one(1, narrow ? AnsiToUnit((unsigned char)v) : (char16_t)v);
            Pad(out, one, spec);
            break;
        }
        case u's':
        case u'S': {
            bool narrow = spec.size == 'h' || (c == u'S' && spec.size != 'l' && spec.size != 'w');
            std::u16string text;
            if (narrow) {
                const char* s = va_arg(args, const char*);
                text = s ? AnsiToUtf16(s) : u"(null)";
            } else {
                const char16_t* s = va_arg(args, const char16_t*);
                text = s ? s : u"(null)";
            }
            if (spec.precision >= 0 && text.size() > (size_t)spec.precision)
                text.resize((size_t)spec.precision);
            Pad(out, text, spec);
            break;
        }
        case u'n':
            // Writing through an argument is never done: print nothing.
            (void)va_arg(args, void*);
            break;
        default:
            out.append(start, p);  // an unknown conversion is printed as written
            break;
        }
    }
    return out;
}

}  // namespace
}  // namespace zn::win32

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args)
{
    if (!format || (!buffer && count)) {
        errno = EINVAL;
        return -1;
    }
    std::u16string text = zn::win32::Format(format, args);
    if (text.size() > count) {
        std::copy(text.begin(), text.begin() + count, buffer);
        return -1;
    }
    std::copy(text.begin(), text.end(), buffer);
    if (text.size() < count)
        buffer[text.size()] = 0;
    return (int)text.size();
}

int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args)
{
    if (!format || !buffer || count == 0) {
        errno = EINVAL;
        return -1;
    }
    std::u16string text = zn::win32::Format(format, args);
    if (text.size() >= count) {
        std::copy(text.begin(), text.begin() + (count - 1), buffer);
        buffer[count - 1] = 0;
        return -1;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return (int)text.size();
}

int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vswprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args)
{
    int n = vswprintf(buffer, 1024, format, args);
    return n < 0 ? 1023 : n;
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    int n = wvsprintfW(buffer, format, args);
    va_end(args);
    return n;
}
