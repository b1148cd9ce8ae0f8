// The project's wide formatter for formats that come from data (form files, the language file):
// the same conversions with the same Windows meanings as swprintf (in a wide format "%s" takes
// wide text, "%S" and "%hs" narrow), but each directive is checked against the argument the
// caller really passes. A directive whose argument is missing or of another kind, a surplus or
// stray "%", "%n", "*" widths and widths or precisions above 512 are printed as written, so such
// a text can never read an argument that is not there.
#pragma once

#include <cstddef>
#include <string>

namespace zn::win32 {

struct FormatArg {
    enum Kind { kInt, kDouble, kWide, kNarrow };

    static FormatArg Int(long long v)
    {
        FormatArg a;
        a.kind = kInt;
        a.i = v;
        return a;
    }
    static FormatArg Double(double v)
    {
        FormatArg a;
        a.kind = kDouble;
        a.d = v;
        return a;
    }
    static FormatArg Wide(const char16_t* v)
    {
        FormatArg a;
        a.kind = kWide;
        a.w = v;
        return a;
    }
    // Narrow text in the ANSI code page.
    static FormatArg Narrow(const char* v)
    {
        FormatArg a;
        a.kind = kNarrow;
        a.n = v;
        return a;
    }

    Kind kind = kInt;
    long long i = 0;
    double d = 0;
    const char16_t* w = nullptr;
    const char* n = nullptr;
};

// The arguments are taken in order; the result is cut at maxUnits units.
std::u16string FormatChecked(const char16_t* format, const FormatArg* args, size_t count,
                             size_t maxUnits = 4096);

}  // namespace zn::win32
