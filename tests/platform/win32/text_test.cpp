/*
 * Checks text conversions and wide formatting by comparing results, returned counts and last-error
 * codes with literal expectations. ToWide and Format wrap the buffer-based calls and hand back
 * strings, marking failure with a visible text, so that a wrong result shows up as a plain string
 * difference. FormatChecked is tested apart from them because it takes an argument array with a
 * count and leaves a directive it can't fill as text. The last-error value is shared between
 * calls, so it must be read before another conversion can replace it.
 */
#include "platform/win32/wide_format.h"
#include "platform/win32/windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Converts with the size query first, as the game's callers do; nullopt-like "!" on failure.
std::u16string ToWide(UINT cp, DWORD flags, const std::string& bytes, DWORD* error = nullptr)
{
    // Clearing the value first ties what is stored through error to the call below; a code left by
    // an earlier failure would otherwise look like a new one.
    SetLastError(0);
    int n = MultiByteToWideChar(cp, flags, bytes.data(), (int)bytes.size(), nullptr, 0);
    // Taken before the second conversion, which could overwrite it.
    if (error) *error = GetLastError();
    // A result of "!" is therefore ambiguous if the input is itself "!"; none of the cases uses
    // that text.
    if (n == 0) return u"!";
    std::u16string out((size_t)n, u'\0');
    // The second call must fill exactly the count that the query promised. With an explicit byte
    // length no terminator is written, so n units are enough.
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), (int)bytes.size(), out.data(), n), n);
    return out;
}

// Each row is converted twice. Valid input must give the same text in both modes; invalid input
// gives replacement characters in lenient mode and a failure with its error code in strict mode.
TEST(TextConversion, Utf8StrictAndLenient)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string lenient;  // without MB_ERR_INVALID_CHARS
        bool valid;
    };
    // The number of U+FFFD units matters. E2 82 is a proper start of a three-byte sequence, so the
    // pair yields one; C0 can't start a sequence and A0 can't follow ED, so there each byte yields
    // its own. The literal "a\x80" is split from "b" because b is a hex digit and would join the
    // escape.
    const Case cases[] = {
        {"ascii", "abc", u"abc", true},
        {"two-byte", "\xC3\xA9", u"\u00E9", true},
        {"euro", "\xE2\x82\xAC", u"\u20AC", true},
        {"astral", "\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"lone continuation",
         "a\x80"
         "b",
         u"a\uFFFDb", false},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", false},
        {"truncated three-byte", "\xE2\x82", u"\uFFFD", false},
        {"truncated then ascii",
         "\xE2\x82"
         "z",
         u"\uFFFDz", false},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"byte FF", "\xFF", u"\uFFFD", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToWide(CP_UTF8, 0, c.bytes), c.lenient) << c.name;
        DWORD error = 0;
        std::u16string strict = ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes, &error);
        if (c.valid) {
            EXPECT_EQ(strict, c.lenient) << c.name;
        } else {
            EXPECT_EQ(strict, u"!") << c.name;
            EXPECT_EQ(error, (DWORD)ERROR_NO_UNICODE_TRANSLATION) << c.name;
        }
    }
}

TEST(TextConversion, AnsiIsWindows1252WithItsHighTable)
{
    struct Case {
        unsigned char byte;
        char16_t unit;
    };
    // The rows from 0x80 to 0x9F are where 1252 departs from Latin-1, such as 0x80 becoming
    // U+20AC. 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character there and map to the control code
    // of the same number, even under the strict flag.
    const Case cases[] = {
        {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x85, 0x2026}, {0x8A, 0x0160},
        {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x92, 0x2019}, {0x99, 0x2122},
        {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case& c : cases) {
        std::string one(1, (char)c.byte);
        EXPECT_EQ(ToWide(CP_ACP, MB_ERR_INVALID_CHARS, one), std::u16string(1, c.unit))
            << (int)c.byte;
        // And back again.
        char out[2] = {};
        // Starts as TRUE so that the check below proves the call writes FALSE itself.
        BOOL usedDefault = TRUE;
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, &c.unit, 1, out, 2, nullptr, &usedDefault), 1);
        EXPECT_EQ((unsigned char)out[0], c.byte);
        EXPECT_FALSE(usedDefault);
    }
    char out[4] = {};
    BOOL usedDefault = FALSE;
    // U+0416 has no 1252 byte, so the caller's "#" takes its place and the flag is raised, while x
    // passes through.
    const char16_t cyrillic[] = u"\u0416x";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, cyrillic, 2, out, 4, "#", &usedDefault), 2);
    EXPECT_EQ(std::string(out, 2), "#x");
    EXPECT_TRUE(usedDefault);
}

TEST(TextConversion, CountsTerminatorsAndBufferSizesAsWindowsDoes)
{
    WCHAR buf[8];
    // -1 converts through the terminator and counts it.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, buf, 8), 4);
    EXPECT_EQ(buf[3], 0);
    // An explicit length adds no terminator.
    buf[3] = u'#';
    // The marker sits where the previous call put its terminator, so a stray one would be noticed.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, buf, 8), 3);
    EXPECT_EQ(buf[3], u'#');
    // A surrogate pair needs two units.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, nullptr, 0), 2);
    // Too small a buffer is a failure, not a truncation.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, buf, 3), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    // Empty input is an invalid parameter, as is an unknown code page.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", 0, buf, 8), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(932, 0, "a", 1, buf, 8), 0);
    // UTF-8 accepts no default character.
    BOOL used;
    char narrow[8];
    // Merely passing a non-null flag pointer is enough to fail with UTF-8, hence used needs no
    // initial value.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 8, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // Three bytes for the euro sign plus the terminator that -1 includes.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, nullptr, 0, nullptr, nullptr), 4);
    // A lone surrogate: U+FFFD, or a failure when asked to be strict.
    const char16_t lone[] = {0xD800, u'a'};
    // The replacement takes three bytes, EF BF BD, and the a one more.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 2, narrow, 8, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(narrow, 4), "\xEF\xBF\xBD"
                                      "a");
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 2, narrow, 8, nullptr, nullptr),
        0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
}

// Runs the varargs formatter into a fixed buffer and builds the string from the returned count, so
// a wrong count shows up as wrong text. The arguments are not type-checked: each must match its
// directive in size and kind.
std::u16string Format(const char16_t* format, ...)
{
    WCHAR buf[256];
    va_list args;
    va_start(args, format);
    int n = vswprintf(buf, 256, format, args);
    va_end(args);
    return n < 0 ? u"<overflow>" : std::u16string(buf, (size_t)n);
}

TEST(WideFormat, WindowsMeaningsOfTheConversions)
{
    // In a wide format %s takes wide text and %S takes narrow text; the prefixes h, l and w in the
    // next check settle the width explicitly.
    EXPECT_EQ(Format(u"%s|%S", u"wide", "narrow"), u"wide|narrow");
    EXPECT_EQ(Format(u"%hs|%ls|%ws", "h", u"l", u"w"), u"h|l|w");
    EXPECT_EQ(Format(u"%S", "caf\xE9 \x80"), u"caf\u00E9 \u20AC");  // narrow text is ANSI
    EXPECT_EQ(Format(u"%c%C", (int)u'\u0416', (int)'z'), u"\u0416z");
    EXPECT_EQ(Format(u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcdef"), u"[   ab][ab   ][ab]");
    EXPECT_EQ(Format(u"Score: %d", 1234), u"Score: 1234");
    // The sign counts towards the width: -42 in five columns gets two zeros, not three.
    EXPECT_EQ(Format(u"%05d|%-4d|%+d|%u", -42, 7, 3, 4000000000u), u"-0042|7   |+3|4000000000");
    EXPECT_EQ(Format(u"%x|%X|%08X|%#x", 255, 255, 0xBEEF, 16), u"ff|FF|0000BEEF|0x10");
    // An exact half rounds away from zero, as the Windows runtime rounds it.
    EXPECT_EQ(Format(u"%.2f|%6.1f|%e", 3.14159, 2.25, 1500.0), u"3.14|   2.3|1.500000e+03");
    // 1 << 40 doesn't fit 32 bits, so a size prefix that was ignored would change the digits.
    EXPECT_EQ(Format(u"%I64d|%lld", (long long)1 << 40, -1LL), u"1099511627776|-1");
    // Each star takes its width from the argument list ahead of the value: 4 then 1, and 3 then 2.
    EXPECT_EQ(Format(u"%*d|%-*d|", 4, 1, 3, 2), u"   1|2  |");
    EXPECT_EQ(Format(u"100%%|%s|%q", (const char16_t*)nullptr), u"100%|(null)|%q");
}

TEST(WideFormat, ExactHalvesRoundAwayFromZero)
{
    // These values are exact in binary, so they are true ties. Rounding to even would give 4, -4
    // and 0 for the first three; 5.5 gives 6 under either rule.
    EXPECT_EQ(Format(u"%.0f|%.0f|%.0f|%.0f", 4.5, -4.5, 0.5, 5.5), u"5|-5|1|6");
    EXPECT_EQ(Format(u"%.2f|%.1f", 0.125, 2.675), u"0.13|2.7");
    // Not halves: 2.675 and 0.35 are stored a little below them.
    EXPECT_EQ(Format(u"%.2f|%.1f", 2.675, 0.35), u"2.67|0.3");
    // Rounding comes before padding: 2.25 becomes 2.3, then the sign and zeros fill eight columns.
    EXPECT_EQ(Format(u"%+08.1f|%-6.0f|", 2.25, 4.5), u"+00002.3|5     |");
}

// Each row offers a single argument. A directive that doesn't match its kind, or comes after it is
// used up, is copied to the output unchanged instead of reading anything.
TEST(WideFormat, CheckedFormatsTakeOnlyTheArgumentsGiven)
{
    using zn::win32::FormatArg;
    const FormatArg number = FormatArg::Double(42.5);
    const FormatArg text = FormatArg::Wide(u"800:600:32");
    const FormatArg narrow = FormatArg::Narrow("caf\xE9");
    const FormatArg count = FormatArg::Int(7);
    struct Case {
        const char16_t* format;
        const FormatArg* arg;
        const char16_t* expected;
    } cases[] = {
        {u"%.0f", &number, u"43"},
        {u"Volume %.0f%%", &number, u"Volume 43%"},
        {u"Volume 50%", &number, u"Volume 50%"},  // a stray "%" prints as it stands
        {u"%.1f %.1f", &number, u"42.5 %.1f"},  // a surplus directive reads nothing
        {u"%s", &number, u"%s"},  // a text directive takes no number
        {u"%d", &number, u"%d"},
        {u"%n%p%*d", &number, u"%n%p%*d"},
        {u"%600.1f", &number, u"%600.1f"},  // widths that would blow up the text
        {u"Mode %s", &text, u"Mode 800:600:32"},
        {u"%S|%hs", &text, u"%S|%hs"},  // narrow directives take no wide text
        {u"%-12s|", &text, u"800:600:32  |"},
        {u"%.3s", &text, u"800"},
        {u"%S", &narrow, u"caf\u00E9"},
        {u"[%i]", &count, u"[7]"},
        {u"%", &count, u"%"},
    };
    // The format is narrowed unit by unit for the failure message, which works because the formats
    // are plain ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(zn::win32::FormatChecked(c.format, c.arg, 1), c.expected)
            << std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format));
    EXPECT_EQ(zn::win32::FormatChecked(u"%s and %s", &text, 1), u"800:600:32 and %s");
    EXPECT_EQ(zn::win32::FormatChecked(u"%s", nullptr, 0), u"%s");
    EXPECT_EQ(zn::win32::FormatChecked(nullptr, nullptr, 0), u"");
    const std::u16string longText(100, u'x');
    const FormatArg many = FormatArg::Wide(longText.c_str());
    // The last parameter caps the whole result: the 100 units of the first directive are cut to
    // 10.
    EXPECT_EQ(zn::win32::FormatChecked(u"%s%s", &many, 1, 10).size(), 10u);
}

TEST(WideFormat, BufferLimits)
{
    WCHAR buf[4] = {u'#', u'#', u'#', u'#'};
    // _snwprintf: -1 and no terminator promised when the text does not fit.
    EXPECT_EQ(_snwprintf(buf, 4, u"%d", 12345), -1);
    // Read by count, since the four digits fill the buffer and leave no terminator.
    EXPECT_EQ(std::u16string(buf, 4), u"1234");
    EXPECT_EQ(_snwprintf(buf, 4, u"%d", 1234), 4);  // fits exactly, without terminator
    EXPECT_EQ(_snwprintf(buf, 4, u"%d", 12), 2);
    EXPECT_EQ(buf[2], 0);
    // swprintf always terminates.
    EXPECT_EQ(swprintf(buf, 4, u"%s", u"abcd"), -1);
    // One of the four units is kept for the terminator, so only three letters fit.
    EXPECT_EQ(std::u16string(buf), u"abc");
    // Larger than 1024 units, so that the formatter's own limit is what cuts the text.
    WCHAR big[1100];
    std::u16string longText(2000, u'x');
    EXPECT_EQ(wsprintfW(big, u"%s", longText.c_str()), 1023);  // wsprintf's 1024-unit limit
    EXPECT_EQ(wcslen(big), 1023u);
}

TEST(WideStrings, HelpersAndCaseRules)
{
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    WCHAR buf[16];
    wcscpy(buf, u"Data");
    wcscat(buf, u"\\Menu");
    EXPECT_EQ(std::u16string(buf), u"Data\\Menu");
    EXPECT_EQ(wcsrchr(buf, u'\\') - buf, 4);
    EXPECT_EQ(wcschr(buf, u'z'), nullptr);
    EXPECT_EQ(_wcsicmp(u"MainMenu", u"mainmenu"), 0);
    EXPECT_EQ(_wcsicmp(u"\u00C9T\u00C9", u"\u00E9t\u00E9"), 0);
    // Case must be ignored for the order too: by raw code units, a (0x61) would sort after A
    // (0x41) and the result would be positive.
    EXPECT_LT(_wcsicmp(u"abc", u"ABD"), 0);
    // Six units cover "PANEL/" and stop before x and y, which differ.
    EXPECT_EQ(_wcsnicmp(u"PANEL/x", u"panel/y", 6), 0);
    EXPECT_TRUE(IsCharAlphaNumericW(u'\u00E9'));
    EXPECT_TRUE(IsCharAlphaNumericW(u'\u0416'));
    EXPECT_TRUE(IsCharAlphaNumericW(u'7'));
    EXPECT_FALSE(IsCharAlphaNumericW(u'-'));
    EXPECT_FALSE(IsCharAlphaNumericW(u' '));
}

}  // namespace
