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

struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    char size = 0;  // 'h', 'l', 'L' (ll / I64), 'w'
};

void Pad(std::u16string& out, const std::u16string& text, const Directive& directive)
{
    size_t width = directive.width < 0 ? 0 : (size_t)directive.width;
    bool left = directive.flags.find('-') != std::string::npos;
    if (!left && text.size() < width) out.append(width - text.size(), u' ');
    out += text;
    if (left && text.size() < width) out.append(width - text.size(), u' ');
}

std::string NumberFormat(const Directive& directive, const char* length, char conversion)
{
    std::string f = "%" + directive.flags;
    if (directive.width >= 0) f += std::to_string(directive.width);
    if (directive.precision >= 0) f += "." + std::to_string(directive.precision);
    f += length;
    f += conversion;
    return f;
}

template <class T> std::string CFormat(const std::string& format, T value)
{
    int n = snprintf(nullptr, 0, format.c_str(), value);
    if (n <= 0) return {};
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
        Directive directive;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'0' || *p == u'#')
            directive.flags.push_back((char)*p++);
        if (*p == u'*') {
            directive.width = va_arg(args, int);
            if (directive.width < 0) {
                directive.flags.push_back('-');
                directive.width = -directive.width;
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9' && directive.width < 100000)
                directive.width = (directive.width < 0 ? 0 : directive.width * 10) + (*p++ - u'0');
        }
        if (*p == u'.') {
            ++p;
            directive.precision = 0;
            if (*p == u'*') {
                directive.precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9' && directive.precision < 100000)
                    directive.precision = directive.precision * 10 + (*p++ - u'0');
            }
        }
        if (*p == u'h') {
            directive.size = 'h';
            ++p;
        } else if (*p == u'l') {
            directive.size = 'l';
            ++p;
            if (*p == u'l') {
                directive.size = 'L';
                ++p;
            }
        } else if (*p == u'w') {
            directive.size = 'w';
            ++p;
        } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
            directive.size = 'L';
            p += 3;
        } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else if (*p == u'z' || *p == u'I') {
            directive.size = 'z';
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
            if (directive.size == 'L')
                text = CFormat(NumberFormat(directive, "ll", conv), va_arg(args, long long));
            else if (directive.size == 'z')
                text = CFormat(NumberFormat(directive, "z", conv), va_arg(args, size_t));
            else if (directive.size == 'h') {
                int v = va_arg(args, int);
                text = CFormat(NumberFormat(directive, "h", conv), v);
            } else  // "l" is 32 bits on Windows, as int is
                text = CFormat(NumberFormat(directive, "", conv), va_arg(args, int));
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
            std::string text = CFormat(NumberFormat(directive, "", (char)c), va_arg(args, double));
            out += Widen(text);
            break;
        }
        case u'p':
            Pad(out, Widen(CFormat("%016llX", (unsigned long long)(uintptr_t)va_arg(args, void*))),
                directive);
            break;
        case u'c':
        case u'C': {
            int v = va_arg(args, int);
            bool narrow = directive.size == 'h' ||
                          (c == u'C' && directive.size != 'l' && directive.size != 'w');
            std::u16string one(1, narrow ? AnsiToUnit((unsigned char)v) : (char16_t)v);
            Pad(out, one, directive);
            break;
        }
        case u's':
        case u'S': {
            bool narrow = directive.size == 'h' ||
                          (c == u'S' && directive.size != 'l' && directive.size != 'w');
            std::u16string text;
            if (narrow) {
                const char* s = va_arg(args, const char*);
                text = s ? AnsiToUtf16(s) : u"(null)";
            } else {
                const char16_t* s = va_arg(args, const char16_t*);
                text = s ? s : u"(null)";
            }
            if (directive.precision >= 0 && text.size() > (size_t)directive.precision)
                text.resize((size_t)directive.precision);
            Pad(out, text, directive);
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
    if (text.size() < count) buffer[text.size()] = 0;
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
