// Wide formatting with the Windows meanings of the conversions.
//
// In a wide format "%s" and "%c" take wide text and "%S" and "%C" narrow text (the ANSI code
// page), the other way round from the C standard; "%hs"/"%hc" are narrow and "%ls"/"%lc"/"%ws"
// wide whatever the function. Numbers are formatted by the C library in the "C" locale, except
// that "%f" rounds a value lying exactly halfway away from zero, as the Windows runtime does
// ("%.0f" of 4.5 is "5"; the C library would round it to the even neighbour).
//
// One directive parser serves two sources of arguments: a va_list, trusted as the C functions
// trust it, and a checked list whose kinds are known, for formats that come from data.
#include "platform/win32/wide_format.h"
#include "platform/win32/paths.h"
#include "platform/win32/src/internal.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace zn::win32 {
namespace {

struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    char size = 0;  // 'h', 'l', 'L' (ll / I64), 'w', 'z'
    bool star = false;  // a width or precision taken from the arguments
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

// Whether the value lies exactly halfway between two numbers of that many decimals. A double's
// decimal expansion is finite; forty digits beyond the one that decides leave no room for a
// value just off the half.
bool ExactHalf(double value, int precision)
{
    if (!std::isfinite(value) || precision > 64) return false;
    const std::string digits =
        CFormat("%." + std::to_string(precision + 41) + "f", std::fabs(value));
    const size_t point = digits.find('.');
    if (point == std::string::npos) return false;
    const size_t decide = point + 1 + (size_t)precision;
    if (decide >= digits.size() || digits[decide] != '5') return false;
    return digits.find_first_not_of('0', decide + 1) == std::string::npos;
}

std::u16string FormatDouble(const Directive& directive, char conversion, double value)
{
    if ((conversion == 'f' || conversion == 'F') &&
        ExactHalf(value, directive.precision < 0 ? 6 : directive.precision))
        value = std::nextafter(value, value < 0 ? -INFINITY : INFINITY);
    return Widen(CFormat(NumberFormat(directive, "", conversion), value));
}

// The arguments of a C call: every directive takes the argument it names.
class VaSource {
public:
    explicit VaSource(va_list args) { va_copy(m_Args, args); }
    ~VaSource() { va_end(m_Args); }
    VaSource(const VaSource&) = delete;
    VaSource& operator=(const VaSource&) = delete;

    bool Star(int* v)
    {
        *v = va_arg(m_Args, int);
        return true;
    }
    bool Integer(char size, long long* v)
    {
        if (size == 'L')
            *v = va_arg(m_Args, long long);
        else if (size == 'z')
            *v = (long long)va_arg(m_Args, size_t);
        else  // "l" is 32 bits on Windows, as int is
            *v = va_arg(m_Args, int);
        return true;
    }
    bool Double(double* v)
    {
        *v = va_arg(m_Args, double);
        return true;
    }
    bool Wide(const char16_t** v)
    {
        *v = va_arg(m_Args, const char16_t*);
        return true;
    }
    bool Narrow(const char** v)
    {
        *v = va_arg(m_Args, const char*);
        return true;
    }
    bool Pointer(void** v)
    {
        *v = va_arg(m_Args, void*);
        return true;
    }
    bool Count()
    {
        // Writing through an argument is never done: it is taken and nothing is printed.
        (void)va_arg(m_Args, void*);
        return true;
    }
    bool Allows(const Directive&) const { return true; }

private:
    va_list m_Args;
};

// Arguments whose kinds are known: a directive takes the next one only when it fits.
class CheckedSource {
public:
    CheckedSource(const FormatArg* args, size_t count) : m_Args(args), m_Count(count) {}

    bool Star(int*) { return false; }
    bool Integer(char, long long* v)
    {
        const FormatArg* a = Next(FormatArg::kInt);
        if (a) *v = a->i;
        return a;
    }
    bool Double(double* v)
    {
        const FormatArg* a = Next(FormatArg::kDouble);
        if (a) *v = a->d;
        return a;
    }
    bool Wide(const char16_t** v)
    {
        const FormatArg* a = Next(FormatArg::kWide);
        if (a) *v = a->w;
        return a;
    }
    bool Narrow(const char** v)
    {
        const FormatArg* a = Next(FormatArg::kNarrow);
        if (a) *v = a->n;
        return a;
    }
    bool Pointer(void**) { return false; }
    bool Count() { return false; }
    bool Allows(const Directive& d) const
    {
        return !d.star && d.width <= kLimit && d.precision <= kLimit;
    }

private:
    static constexpr int kLimit = 512;
    const FormatArg* Next(FormatArg::Kind kind)
    {
        if (m_Next >= m_Count || m_Args[m_Next].kind != kind) return nullptr;
        return &m_Args[m_Next++];
    }
    const FormatArg* m_Args;
    size_t m_Count;
    size_t m_Next = 0;
};

// One conversion with its argument; false when the source has no argument for it, so the
// directive is printed as written.
template <class Source>
bool Convert(std::u16string& out, char16_t c, const Directive& directive, Source& source)
{
    switch (c) {
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o': {
        long long v = 0;
        if (!source.Integer(directive.size, &v)) return false;
        const char conv = (char)c;
        std::string text;
        if (directive.size == 'L')
            text = CFormat(NumberFormat(directive, "ll", conv), v);
        else if (directive.size == 'z')
            text = CFormat(NumberFormat(directive, "z", conv), (size_t)v);
        else if (directive.size == 'h')
            text = CFormat(NumberFormat(directive, "h", conv), (int)v);
        else
            text = CFormat(NumberFormat(directive, "", conv), (int)v);
        out += Widen(text);
        return true;
    }
    case u'e':
    case u'E':
    case u'f':
    case u'F':
    case u'g':
    case u'G':
    case u'a':
    case u'A': {
        double v = 0;
        if (!source.Double(&v)) return false;
        out += FormatDouble(directive, (char)c, v);
        return true;
    }
    case u'p': {
        void* v = nullptr;
        if (!source.Pointer(&v)) return false;
        Pad(out, Widen(CFormat("%016llX", (unsigned long long)(uintptr_t)v)), directive);
        return true;
    }
    case u'c':
    case u'C': {
        long long v = 0;
        if (!source.Integer(0, &v)) return false;
        bool narrow =
            directive.size == 'h' || (c == u'C' && directive.size != 'l' && directive.size != 'w');
        std::u16string one(1, narrow ? AnsiToUnit((unsigned char)v) : (char16_t)v);
        Pad(out, one, directive);
        return true;
    }
    case u's':
    case u'S': {
        bool narrow =
            directive.size == 'h' || (c == u'S' && directive.size != 'l' && directive.size != 'w');
        std::u16string text;
        if (narrow) {
            const char* s = nullptr;
            if (!source.Narrow(&s)) return false;
            text = s ? AnsiToUtf16(s) : u"(null)";
        } else {
            const char16_t* s = nullptr;
            if (!source.Wide(&s)) return false;
            text = s ? s : u"(null)";
        }
        if (directive.precision >= 0 && text.size() > (size_t)directive.precision)
            text.resize((size_t)directive.precision);
        Pad(out, text, directive);
        return true;
    }
    case u'n':
        return source.Count();
    default:
        return false;  // an unknown conversion is printed as written
    }
}

template <class Source> std::u16string Format(const char16_t* format, Source& source)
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
        bool ok = true;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'0' || *p == u'#')
            directive.flags.push_back((char)*p++);
        if (*p == u'*') {
            directive.star = true;
            int w = 0;
            ok = source.Star(&w);
            directive.width = w < 0 ? -w : w;
            if (w < 0) directive.flags.push_back('-');
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9' && directive.width < 100000)
                directive.width = (directive.width < 0 ? 0 : directive.width * 10) + (*p++ - u'0');
        }
        if (*p == u'.') {
            ++p;
            directive.precision = 0;
            if (*p == u'*') {
                directive.star = true;
                if (ok) ok = source.Star(&directive.precision);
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
        if (!ok || !source.Allows(directive) || !Convert(out, c, directive, source))
            out.append(start, p);
    }
    return out;
}

}  // namespace

std::u16string FormatChecked(const char16_t* format, const FormatArg* args, size_t count,
                             size_t maxUnits)
{
    if (!format) return {};
    CheckedSource source(args, count);
    std::u16string out = Format(format, source);
    if (out.size() > maxUnits) out.resize(maxUnits);
    return out;
}

}  // namespace zn::win32

namespace {

std::u16string FormatVa(const WCHAR* format, va_list args)
{
    zn::win32::VaSource source(args);
    return zn::win32::Format(format, source);
}

}  // namespace

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args)
{
    if (!format || (!buffer && count)) {
        errno = EINVAL;
        return -1;
    }
    std::u16string text = FormatVa(format, args);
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
    std::u16string text = FormatVa(format, args);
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
