/*
 * Turns the bytes of an X file into templates and a tree of data objects. ParseXFile and
 * ParseTemplates check the 16-byte header, unpack compressed data into a plain buffer, and run a
 * Parser over a Lexer that yields the same Token type for text and binary input. Template
 * declarations go into the caller's TemplateSet, and each object's body is then read by following
 * its template, which packs the values into one byte array. A template must therefore be known
 * before an object or another template uses it. References between objects are matched by name
 * only after the whole input has been read, so they may point forward.
 */
#include "platform/xfile/src/xfile_parser.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>

namespace zn::xfile {

namespace {

// Larger objects than this are damage, not models.
constexpr size_t kMaxObjectBytes = 64u << 20;
// Bounds recursion over nested objects, nested templates and the reference walk, so damaged input
// cannot exhaust the stack. The checks use "greater than", so depth 64 is still accepted and 65 is
// refused.
constexpr int kMaxDepth = 64;

// Token kinds shared by the text and binary lexers, so that the parser needs no second grammar.
// IntList and FloatList come from binary input alone; Int can come from both. The kinds starting
// with K are the scalar type words used inside template declarations.
enum class Tok {
    End,
    Error,
    Name,
    String,
    Int,
    Float,
    Guid,
    IntList,
    FloatList,
    LBrace,
    RBrace,
    LBracket,
    RBracket,
    LAngle,
    RAngle,
    Dot,
    Comma,
    Semicolon,
    LParen,
    RParen,
    Template,
    Array,
    KWord,
    KDword,
    KFloat,
    KDouble,
    KChar,
    KUchar,
    KSword,
    KSdword,
    KVoid,
    KLpstr,
    KUnicode,
    KCstring,
};

// One lexed token. The kind decides which field holds the value: text for Name and String, ival
// for Int, fval for Float, guid for Guid, and ints or floats for the lists. Everything is copied
// out of the input, so a token does not depend on the input buffer.
struct Token {
    Tok kind = Tok::End;
    std::string text;
    int64_t ival = 0;
    double fval = 0;
    GUID guid{};
    std::vector<uint32_t> ints;
    std::vector<double> floats;
};

// Checks the length and the four dashes first, which makes the fixed offsets used below valid. The
// output is written only once all five groups have parsed, so a failure leaves g unchanged.
bool ParseGuidText(const std::string& s, GUID& g)
{
    // 8-4-4-4-12 hex digits
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
    auto hex = [&](size_t at, size_t n, uint64_t& v) {
        v = 0;
        for (size_t i = 0; i < n; ++i) {
            char c = s[at + i];
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0) return false;
            // Shifts in four bits per digit: "1F" gives 1, then 1 * 16 + 15 = 31. The longest
            // group has 12 digits, or 48 bits, so v cannot overflow.
            v = (v << 4) | uint64_t(d);
        }
        return true;
    };
    uint64_t a, b, c, d, e;
    if (!hex(0, 8, a) || !hex(9, 4, b) || !hex(14, 4, c) || !hex(19, 4, d) || !hex(24, 12, e))
        return false;
    g.Data1 = uint32_t(a);
    g.Data2 = uint16_t(b);
    g.Data3 = uint16_t(c);
    // The last two groups are stored in reading order, high byte first: a fourth group of "AB39"
    // gives 0xAB and then 0x39.
    g.Data4[0] = uint8_t(d >> 8);
    g.Data4[1] = uint8_t(d);
    // The shift runs from 40 down to 0, so the first two digits of the 12-digit group land in
    // Data4[2] and the last two in Data4[7].
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = uint8_t(e >> (8 * (5 - i)));
    return true;
}

// Tells type words from plain names. The match is exact and case-sensitive, so "DWORD" is a type
// while "dword" is a Name. BYTE shares a kind with UCHAR, and STRING with LPSTR.
Tok Keyword(const std::string& w)
{
    static const std::map<std::string, Tok> kWords = {
        {"template", Tok::Template}, {"array", Tok::Array},    {"WORD", Tok::KWord},
        {"DWORD", Tok::KDword},      {"FLOAT", Tok::KFloat},   {"DOUBLE", Tok::KDouble},
        {"CHAR", Tok::KChar},        {"UCHAR", Tok::KUchar},   {"BYTE", Tok::KUchar},
        {"SWORD", Tok::KSword},      {"SDWORD", Tok::KSdword}, {"VOID", Tok::KVoid},
        {"STRING", Tok::KLpstr},     {"LPSTR", Tok::KLpstr},   {"UNICODE", Tok::KUnicode},
        {"CSTRING", Tok::KCstring},
    };
    auto it = kWords.find(w);
    return it == kWords.end() ? Tok::Name : it->second;
}

// Cuts the input into tokens with one token of lookahead. It keeps bare pointers into the caller's
// buffer, so that buffer must outlive the lexer. The cursor m_p moves only after a check against
// m_end.
class Lexer {
public:
    Lexer(const uint8_t* data, size_t size, bool binary, bool doubles)
        : m_p(data),
          m_end(data + size),
          m_binary(binary),
          m_doubles(doubles)
    {
    }

    // Bytes not yet lexed. A token waiting in the peek slot has already been taken off this
    // number.
    size_t Remaining() const { return size_t(m_end - m_p); }
    bool Binary() const { return m_binary; }

    // Lexes at most one token ahead and returns a reference to the single slot holding it. The
    // next call to Next moves that slot's content away, so a caller must finish with the reference
    // before then.
    const Token& Peek()
    {
        if (!m_hasPeek) {
            m_peek = m_binary ? LexBinary() : LexText();
            m_hasPeek = true;
        }
        return m_peek;
    }
    Token Next()
    {
        Peek();
        m_hasPeek = false;
        // Moving is fine here because the cleared flag makes the next Peek fill the slot again
        // before anyone reads it.
        return std::move(m_peek);
    }

private:
    // Assembles the value byte by byte, low byte first, so it depends on neither the host's byte
    // order nor alignment. On a short read it returns false and leaves the cursor where it was.
    bool Read32(uint32_t& v)
    {
        if (Remaining() < 4) return false;
        v = uint32_t(m_p[0]) | uint32_t(m_p[1]) << 8 | uint32_t(m_p[2]) << 16 |
            uint32_t(m_p[3]) << 24;
        m_p += 4;
        return true;
    }
    bool Read16(uint16_t& v)
    {
        if (Remaining() < 2) return false;
        v = uint16_t(m_p[0] | m_p[1] << 8);
        m_p += 2;
        return true;
    }

    // Each binary token starts with a 16-bit code, followed by a payload for names, strings,
    // integers, GUIDs and lists. Numbers inside the payload are little-endian, like the code.
    Token LexBinary()
    {
        Token t;
        uint16_t code;
        if (!Read16(code)) {
            // No bytes left is a normal end, while a single stray byte cannot form a code and is
            // an error.
            t.kind = Remaining() ? Tok::Error : Tok::End;
            return t;
        }
        // Error is the default from here on, so each early return for a short payload or an
        // unknown code reports it without setting the kind again.
        t.kind = Tok::Error;
        uint32_t n = 0;
        switch (code) {
        case 1:  // name
        case 2:  // string
            // The length comes from the file, so it is compared with what is left before any
            // memory is allocated or copied.
            if (!Read32(n) || n > Remaining()) return t;
            t.text.assign(reinterpret_cast<const char*>(m_p), n);
            m_p += n;
            if (code == 2) {
                // The separator after a string is an ordinary token, as exporters write it;
                // some writers pad it to a double word with a zero word, which no token starts
                // with and which is dropped here.
                if (Remaining() >= 4 && (m_p[0] == 19 || m_p[0] == 20) && m_p[1] == 0 &&
                    m_p[2] == 0 && m_p[3] == 0)
                    m_dropZeroWord = true;
                t.kind = Tok::String;
            } else {
                t.kind = Tok::Name;
            }
            return t;
        case 3: {
            uint32_t v;
            if (!Read32(v)) return t;
            t.kind = Tok::Int;
            t.ival = v;
            return t;
        }
        case 5: {
            // All 16 bytes are checked at once, which is why the results of the reads below can be
            // ignored.
            if (Remaining() < 16) return t;
            uint32_t d1 = 0;
            uint16_t d2 = 0, d3 = 0;
            Read32(d1);
            Read16(d2);
            Read16(d3);
            t.guid.Data1 = d1;
            t.guid.Data2 = d2;
            t.guid.Data3 = d3;
            std::memcpy(t.guid.Data4, m_p, 8);
            m_p += 8;
            t.kind = Tok::Guid;
            return t;
        }
        case 6:
            // Dividing what is left, instead of multiplying n, keeps the test free of overflow.
            // With 13 bytes left, 13 / 4 allows at most 3 values, so the reads in the loop cannot
            // fail.
            if (!Read32(n) || n > Remaining() / 4) return t;
            t.ints.resize(n);
            for (auto& v : t.ints) Read32(v);
            t.kind = Tok::IntList;
            return t;
        case 7: {
            // The element width comes from the file header and applies to the whole file; a list
            // carries no width of its own.
            const size_t width = m_doubles ? 8 : 4;
            if (!Read32(n) || n > Remaining() / width) return t;
            t.floats.resize(n);
            for (auto& f : t.floats) {
                if (m_doubles) {
                    uint64_t bits;
                    uint32_t lo, hi;
                    Read32(lo);
                    Read32(hi);
                    // The low half comes first in the file. The bits are joined as an integer and
                    // copied into the double, which avoids an aliasing cast.
                    bits = uint64_t(hi) << 32 | lo;
                    std::memcpy(&f, &bits, 8);
                } else {
                    uint32_t bits;
                    float v;
                    Read32(bits);
                    std::memcpy(&v, &bits, 4);
                    f = v;
                }
            }
            t.kind = Tok::FloatList;
            return t;
        }
        case 10:
            t.kind = Tok::LBrace;
            return t;
        case 11:
            t.kind = Tok::RBrace;
            return t;
        case 12:
            t.kind = Tok::LParen;
            return t;
        case 13:
            t.kind = Tok::RParen;
            return t;
        case 14:
            t.kind = Tok::LBracket;
            return t;
        case 15:
            t.kind = Tok::RBracket;
            return t;
        case 16:
            t.kind = Tok::LAngle;
            return t;
        case 17:
            t.kind = Tok::RAngle;
            return t;
        case 18:
            t.kind = Tok::Dot;
            return t;
        case 19:
        case 20:
            t.kind = code == 19 ? Tok::Comma : Tok::Semicolon;
            // The flag was set by the string just before, after four bytes had been checked: the
            // separator code and a zero word. The code is now consumed, so skipping two more bytes
            // stays inside the buffer. Without this the zero word would be read as a token code
            // and give an error.
            if (m_dropZeroWord) {
                m_p += 2;
                m_dropZeroWord = false;
            }
            return t;
        case 31:
            t.kind = Tok::Template;
            return t;
        case 40:
            t.kind = Tok::KWord;
            return t;
        case 41:
            t.kind = Tok::KDword;
            return t;
        case 42:
            t.kind = Tok::KFloat;
            return t;
        case 43:
            t.kind = Tok::KDouble;
            return t;
        case 44:
            t.kind = Tok::KChar;
            return t;
        case 45:
            t.kind = Tok::KUchar;
            return t;
        case 46:
            t.kind = Tok::KSword;
            return t;
        case 47:
            t.kind = Tok::KSdword;
            return t;
        case 48:
            t.kind = Tok::KVoid;
            return t;
        case 49:
            t.kind = Tok::KLpstr;
            return t;
        case 50:
            t.kind = Tok::KUnicode;
            return t;
        case 51:
            t.kind = Tok::KCstring;
            return t;
        case 52:
            t.kind = Tok::Array;
            return t;
        default:
            return t;
        }
    }

    // Skips blanks and comments, then lexes one token by its first character. A character that
    // starts no token yields Error without moving the cursor, so asking again gives Error again;
    // loops over tokens have to stop on Error as well as on End.
    Token LexText()
    {
        Token t;
        // Runs again after each comment, since more blanks or another comment may follow. Comment
        // marks are looked for between tokens, so "//" inside a quoted string stays part of the
        // string.
        for (;;) {
            while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n'))
                ++m_p;
            if (m_p < m_end && (*m_p == '#' || (*m_p == '/' && m_p + 1 < m_end && m_p[1] == '/'))) {
                while (m_p < m_end && *m_p != '\n') ++m_p;
                continue;
            }
            break;
        }
        if (m_p >= m_end) {
            t.kind = Tok::End;
            return t;
        }
        const char c = char(*m_p);
        switch (c) {
        case '{':
            ++m_p;
            t.kind = Tok::LBrace;
            return t;
        case '}':
            ++m_p;
            t.kind = Tok::RBrace;
            return t;
        case '[':
            ++m_p;
            t.kind = Tok::LBracket;
            return t;
        case ']':
            ++m_p;
            t.kind = Tok::RBracket;
            return t;
        case '(':
            ++m_p;
            t.kind = Tok::LParen;
            return t;
        case ')':
            ++m_p;
            t.kind = Tok::RParen;
            return t;
        case ',':
            ++m_p;
            t.kind = Tok::Comma;
            return t;
        case ';':
            ++m_p;
            t.kind = Tok::Semicolon;
            return t;
        case '.':
            // A dot with a digit behind it starts a number such as ".5" and is left to the number
            // code below. Other dots are tokens of their own, as in the "[...]" of an open
            // template.
            if (m_p + 1 < m_end && m_p[1] >= '0' && m_p[1] <= '9') break;
            ++m_p;
            t.kind = Tok::Dot;
            return t;
        case '<': {
            ++m_p;
            const uint8_t* start = m_p;
            while (m_p < m_end && *m_p != '>') ++m_p;
            if (m_p >= m_end) {
                t.kind = Tok::Error;
                return t;
            }
            // Spaces just inside the angle brackets are accepted, so they are trimmed before the
            // strict 36-character check.
            std::string inner(reinterpret_cast<const char*>(start), size_t(m_p - start));
            ++m_p;
            while (!inner.empty() && inner.front() == ' ') inner.erase(inner.begin());
            while (!inner.empty() && inner.back() == ' ') inner.pop_back();
            t.kind = ParseGuidText(inner, t.guid) ? Tok::Guid : Tok::Error;
            return t;
        }
        case '"': {
            ++m_p;
            // The string runs to the next quote with no escape handling, so a backslash is kept as
            // an ordinary character and line breaks are allowed. Input that ends before the
            // closing quote is an error.
            const uint8_t* start = m_p;
            while (m_p < m_end && *m_p != '"') ++m_p;
            if (m_p >= m_end) {
                t.kind = Tok::Error;
                return t;
            }
            t.text.assign(reinterpret_cast<const char*>(start), size_t(m_p - start));
            ++m_p;
            t.kind = Tok::String;
            return t;
        }
        default:
            break;
        }
        // Collects the characters that may belong to a number and leaves the real syntax check to
        // the conversion below. A sign inside the number is taken only right after an exponent
        // letter: "1e-3" is one token, while "1-3" gives 1 and then -3.
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
            const uint8_t* start = m_p;
            bool isFloat = false;
            ++m_p;
            while (m_p < m_end) {
                char d = char(*m_p);
                if (d >= '0' && d <= '9') {
                    ++m_p;
                } else if (d == '.' || d == 'e' || d == 'E' ||
                           ((d == '-' || d == '+') && (m_p[-1] == 'e' || m_p[-1] == 'E'))) {
                    isFloat = true;
                    ++m_p;
                } else {
                    break;
                }
            }
            // The input is not null-terminated, and the C conversion functions need a terminator,
            // so the digits are copied first.
            std::string num(reinterpret_cast<const char*>(start), size_t(m_p - start));
            char* endp = nullptr;
            if (isFloat) {
                t.fval = std::strtod(num.c_str(), &endp);
                t.kind = Tok::Float;
            } else {
                t.ival = std::strtoll(num.c_str(), &endp, 10);
                t.kind = Tok::Int;
            }
            // The conversion must use up the whole text. "1.2.3" stops at the second dot and a
            // lone "-" converts nothing, so both become errors.
            if (!endp || *endp != '\0') t.kind = Tok::Error;
            return t;
        }
        if (c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            const uint8_t* start = m_p;
            while (m_p < m_end) {
                char d = char(*m_p);
                // Dashes and digits may follow the first letter, so "Bone-01" is a single name.
                if (d == '_' || d == '-' || (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') ||
                    (d >= '0' && d <= '9'))
                    ++m_p;
                else
                    break;
            }
            t.text.assign(reinterpret_cast<const char*>(start), size_t(m_p - start));
            t.kind = Keyword(t.text);
            return t;
        }
        t.kind = Tok::Error;
        return t;
    }

    const uint8_t* m_p;
    const uint8_t* m_end;
    bool m_binary;
    bool m_doubles;
    bool m_dropZeroWord = false;  // the separator after a string came padded
    bool m_hasPeek = false;
    Token m_peek;
};

// Kinds that may stand as the type of a template member. VOID is a keyword but is left out, so a
// member declared with it is a parse error.
bool IsScalarKeyword(Tok k)
{
    switch (k) {
    case Tok::KWord:
    case Tok::KDword:
    case Tok::KFloat:
    case Tok::KDouble:
    case Tok::KChar:
    case Tok::KUchar:
    case Tok::KSword:
    case Tok::KSdword:
    case Tok::KLpstr:
    case Tok::KUnicode:
    case Tok::KCstring:
        return true;
    default:
        return false;
    }
}

// Expects a kind that IsScalarKeyword has accepted. The default covers the three string kinds,
// which are all stored alike, and would also turn any unrelated kind into a string.
MemberType TypeOf(Tok k)
{
    switch (k) {
    case Tok::KWord:
        return MemberType::Word;
    case Tok::KDword:
        return MemberType::Dword;
    case Tok::KFloat:
        return MemberType::Float;
    case Tok::KDouble:
        return MemberType::Double;
    case Tok::KChar:
        return MemberType::Char;
    case Tok::KUchar:
        return MemberType::Uchar;
    case Tok::KSword:
        return MemberType::Sword;
    case Tok::KSdword:
        return MemberType::Sdword;
    default:
        return MemberType::String;
    }
}

// Recursive descent over the lexer's tokens. It holds references to the lexer and the template
// set, so both must outlive it. The number queues, the name index and the work counter are shared
// by all the methods during one run of ParseAll.
class Parser {
public:
    Parser(Lexer& lex, TemplateSet& templates)
        : m_lex(lex),
          m_templates(templates),
          m_workLimit(16 * uint64_t(lex.Remaining()) + 4096)
    {
    }

    // Reads top-level items until the end of the input. With a null out only templates are
    // accepted and an object is a parse error. Stray separators between items are skipped.
    HRESULT ParseAll(ParsedFile* out)
    {
        for (;;) {
            const Token& t = m_lex.Peek();
            if (t.kind == Tok::End) break;
            if (t.kind == Tok::Template) {
                HRESULT hr = ParseTemplate();
                if (FAILED(hr)) return hr;
            } else if (t.kind == Tok::Name) {
                if (!out) return DXFILEERR_PARSEERROR;
                std::shared_ptr<DataObject> obj;
                HRESULT hr = ParseObject(obj, 0);
                if (FAILED(hr)) return hr;
                out->objects.push_back(obj);
            } else if (t.kind == Tok::Semicolon || t.kind == Tok::Comma) {
                m_lex.Next();
            } else {
                return DXFILEERR_PARSEERROR;
            }
        }
        return out ? ResolveReferences(*out) : DXFILE_OK;
    }

private:
    // Consumes a token even when it is of the wrong kind, so callers give up on false and do not
    // try another alternative.
    bool Expect(Tok kind) { return m_lex.Next().kind == kind; }

    // Reads one declaration: name, GUID, then members and bracketed restrictions up to the closing
    // brace. Any failure returns before the template has been added, so no half-read template is
    // left in the set.
    HRESULT ParseTemplate()
    {
        m_lex.Next();  // template
        Token name = m_lex.Next();
        if (name.kind != Tok::Name || !Expect(Tok::LBrace)) return DXFILEERR_PARSEERROR;
        Template t;
        t.name = name.text;
        Token g = m_lex.Next();
        if (g.kind != Tok::Guid) return DXFILEERR_PARSEERROR;
        t.guid = g.guid;
        for (;;) {
            Token tok = m_lex.Next();
            if (tok.kind == Tok::RBrace) break;
            if (tok.kind == Tok::LBracket) {
                // Restrictions or "..." (open). Children are not checked against them.
                t.open = true;
                for (;;) {
                    Token r = m_lex.Next();
                    if (r.kind == Tok::RBracket) break;
                    // End and Error must stop this loop, because the lexer can return them without
                    // moving forward, and a missing "]" would otherwise keep it running for good.
                    if (r.kind == Tok::End || r.kind == Tok::Error) return DXFILEERR_PARSEERROR;
                }
                continue;
            }
            Member m;
            bool isArray = false;
            if (tok.kind == Tok::Array) {
                isArray = true;
                tok = m_lex.Next();
            }
            if (IsScalarKeyword(tok.kind)) {
                m.type = TypeOf(tok.kind);
            } else if (tok.kind == Tok::Name) {
                // The member's template must already be known. The current one is added after its
                // closing brace, so a new template cannot contain itself, directly or through
                // another.
                if (!m_templates.Find(tok.text)) return DXFILEERR_NOTEMPLATE;
                m.type = MemberType::Template;
                m.templateName = tok.text;
            } else {
                return DXFILEERR_PARSEERROR;
            }
            Token mn = m_lex.Next();
            if (mn.kind != Tok::Name) return DXFILEERR_PARSEERROR;
            m.name = mn.text;
            // Each pair of brackets adds one dimension, either a fixed count or the name of a
            // member. For "array FLOAT m[4][n]" the dimensions are 4 and n. Whether n was read
            // earlier is checked when an object is read.
            while (m_lex.Peek().kind == Tok::LBracket) {
                m_lex.Next();
                Token d = m_lex.Next();
                ArrayDim dim;
                if (d.kind == Tok::Int && d.ival >= 0 && d.ival <= 0xFFFFFFFFll) {
                    dim.count = uint32_t(d.ival);
                } else if (d.kind == Tok::Name) {
                    dim.member = d.text;
                } else {
                    return DXFILEERR_PARSEERROR;
                }
                if (!Expect(Tok::RBracket)) return DXFILEERR_PARSEERROR;
                m.dims.push_back(dim);
            }
            // The word "array" and the brackets must come together: one without the other is an
            // error.
            if (isArray != !m.dims.empty()) return DXFILEERR_PARSEERROR;
            if (!Expect(Tok::Semicolon)) return DXFILEERR_PARSEERROR;
            t.members.push_back(std::move(m));
        }
        m_templates.Add(std::move(t));
        return DXFILE_OK;
    }

    void SkipSeparators()
    {
        for (;;) {
            Tok k = m_lex.Peek().kind;
            if (k != Tok::Comma && k != Tok::Semicolon) return;
            m_lex.Next();
        }
    }

    // One numeric value from the stream: a text number or the next element of a binary list.
    bool ReadNumber(bool wantFloat, double& value)
    {
        // Floats still queued from a binary list cannot fill an integer member. The reverse is
        // allowed: queued integers can fill a float member.
        if (!m_floats.empty() && !wantFloat) return false;
        // Queued list values go first, because they stand before whatever the lexer returns next.
        // New tokens are read only when both queues are empty, so at most one of the queues holds
        // values.
        if (!m_ints.empty()) {
            value = double(m_ints.front());
            m_ints.pop_front();
            return true;
        }
        if (!m_floats.empty()) {
            value = m_floats.front();
            m_floats.pop_front();
            return true;
        }
        // Empty binary lists carry no value: skip them in a loop, as a file may hold any number.
        for (;;) {
            SkipSeparators();
            Token t = m_lex.Next();
            switch (t.kind) {
            case Tok::Int:
                value = double(t.ival);
                return true;
            case Tok::Float:
                if (!wantFloat && !m_lex.Binary()) return false;
                value = t.fval;
                return true;
            case Tok::IntList:
                if (t.ints.empty()) continue;
                // The first value is returned at once and the rest are queued: a list of 3, 7, 9
                // returns 3 now, and the next two calls return 7 and 9 without touching the lexer.
                m_ints.assign(t.ints.begin() + 1, t.ints.end());
                value = double(t.ints.front());
                return true;
            case Tok::FloatList:
                if (t.floats.empty()) continue;
                if (!wantFloat) return false;
                m_floats.assign(t.floats.begin() + 1, t.floats.end());
                value = t.floats.front();
                return true;
            default:
                return false;
            }
        }
    }

    // Values by which later array members are sized. Each ReadMembers call has its own, so a
    // nested template cannot size its arrays by a member of the template around it.
    struct Scope {
        std::map<std::string, uint32_t> counts;  // integer members read so far at this level
    };

    // Appends the value's bytes in host order with no padding, so members sit back to back and may
    // be unaligned.
    template <typename T> static void Put(std::vector<uint8_t>& out, T v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), p, p + sizeof v);
    }

    // Reads one value and appends it to obj.bytes in the width of its type. When asCount is given,
    // a numeric value is also returned through it, for use as an array size.
    HRESULT ReadScalar(const Member& m, DataObject& obj, uint32_t* asCount)
    {
        if (m.type == MemberType::String) {
            SkipSeparators();
            Token t = m_lex.Next();
            if (t.kind != Tok::String) return DXFILEERR_BADVALUE;
            // The byte array stores a raw pointer to the text, so the string needs a fixed
            // address. Holding each one in its own allocation keeps that address when the vector
            // grows. The pointer is good only while obj.strings keeps the string.
            obj.strings.push_back(std::make_unique<std::string>(std::move(t.text)));
            Put(obj.bytes, obj.strings.back()->c_str());
            return DXFILE_OK;
        }
        const bool isFloat = m.type == MemberType::Float || m.type == MemberType::Double;
        double v;
        // Infinity, such as the result of converting "1e999", is refused here, so the conversions
        // below start from a finite number.
        if (!ReadNumber(isFloat, v) || !std::isfinite(v)) return DXFILEERR_BADVALUE;
        // Integers wrap as the member's width does; clamp first so the conversion is defined.
        const int64_t whole = v < -9.2e18  ? int64_t(-9.2e18)
                              : v > 9.2e18 ? int64_t(9.2e18)
                                           : int64_t(v);
        switch (m.type) {
        case MemberType::Word:
            // The narrowing keeps the low 16 bits: 70000 is stored as 70000 - 65536 = 4464, and -1
            // as 65535.
            Put(obj.bytes, uint16_t(whole));
            break;
        case MemberType::Sword:
            Put(obj.bytes, int16_t(whole));
            break;
        case MemberType::Dword:
            Put(obj.bytes, uint32_t(whole));
            break;
        case MemberType::Sdword:
            Put(obj.bytes, int32_t(whole));
            break;
        case MemberType::Char:
            Put(obj.bytes, int8_t(whole));
            break;
        case MemberType::Uchar:
            Put(obj.bytes, uint8_t(whole));
            break;
        case MemberType::Float:
            // A finite double can still be too large for a float, and converting such a value is
            // undefined, so it is refused first.
            if (std::fabs(v) > double(std::numeric_limits<float>::max())) return DXFILEERR_BADVALUE;
            Put(obj.bytes, float(v));
            break;
        case MemberType::Double:
            Put(obj.bytes, v);
            break;
        default:
            return DXFILEERR_BADTYPE;
        }
        // Clamped separately from the stored bytes: -3 gives a count of 0, and values beyond 32
        // bits give the largest count, which the array size check then compares with the input
        // left.
        if (asCount) *asCount = v < 0 ? 0u : v > 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v);
        return DXFILE_OK;
    }

    // Appends the values of all members of t to obj.bytes in declaration order, calling itself for
    // members that are templates. Nested values go into the same byte array, so they follow one
    // another directly.
    HRESULT ReadMembers(const Template& t, DataObject& obj, int depth, bool topLevel)
    {
        if (depth > kMaxDepth) return DXFILEERR_BADOBJECT;
        Scope scope;
        for (const Member& m : t.members) {
            const size_t start = obj.bytes.size();
            uint64_t total = 1;
            for (const ArrayDim& d : m.dims) {
                uint32_t n = d.count;
                if (!d.member.empty()) {
                    auto it = scope.counts.find(d.member);
                    // An array can be sized only by a single-value member read earlier at this
                    // level. An unknown name is an error and not a size of zero.
                    if (it == scope.counts.end()) return DXFILEERR_BADARRAYSIZE;
                    n = it->second;
                }
                // Dimensions multiply, so [3][4] reads 12 elements. Checking after each one keeps
                // the running product small before the next 32-bit factor. List values already
                // taken from the lexer no longer count in Remaining, which is why the queue sizes
                // are added.
                total *= n;
                // Every element takes at least one byte of what is left of the file.
                if (total > m_lex.Remaining() + m_ints.size() + m_floats.size())
                    return DXFILEERR_BADARRAYSIZE;
            }
            const Template* sub = nullptr;
            if (m.type == MemberType::Template) {
                // Looked up once before the loop, since no template is added while an object's
                // values are being read.
                sub = m_templates.Find(m.templateName);
                if (!sub) return DXFILEERR_NOTEMPLATE;
            }
            for (uint64_t i = 0; i < total; ++i) {
                // Members without values (empty templates) read nothing, so bound the work too.
                if (obj.bytes.size() > kMaxObjectBytes || ++m_work > m_workLimit)
                    return DXFILEERR_BADARRAYSIZE;
                HRESULT hr;
                if (sub) {
                    hr = ReadMembers(*sub, obj, depth + 1, false);
                } else {
                    uint32_t count = 0;
                    // Array elements pass null, because only a single value can serve as a count
                    // for a later member.
                    hr = ReadScalar(m, obj, m.dims.empty() ? &count : nullptr);
                    if (SUCCEEDED(hr) && m.dims.empty()) scope.counts[m.name] = count;
                }
                if (FAILED(hr)) return hr;
            }
            // Only the object's own members are listed; those of nested templates are covered by
            // the range of the member holding them. A DWORD followed by three vectors of three
            // floats gives offset 0, size 4 and offset 4, size 36.
            if (topLevel) obj.members.push_back({m.name, start, obj.bytes.size() - start});
        }
        return DXFILE_OK;
    }

    // Expects the type name as the next token. It reads the optional name and GUID, the member
    // values in template order, and then nested objects and references up to the closing brace.
    // The caller's pointer is set only on success.
    HRESULT ParseObject(std::shared_ptr<DataObject>& out, int depth)
    {
        if (depth > kMaxDepth) return DXFILEERR_BADOBJECT;
        Token typeName = m_lex.Next();
        const Template* t = m_templates.Find(typeName.text);
        if (!t) return DXFILEERR_NOTEMPLATE;
        auto obj = std::make_shared<DataObject>();
        // A plain pointer into the template set, so the set must outlive the object.
        obj->type = t;
        if (m_lex.Peek().kind == Tok::Name) obj->name = m_lex.Next().text;
        if (m_lex.Peek().kind == Tok::Guid) obj->id = m_lex.Next().guid;
        if (!Expect(Tok::LBrace)) return DXFILEERR_PARSEERROR;
        // The queues belong to one object's values. They are checked to be empty again before
        // children are read, so a child cannot take numbers from its parent's list.
        m_ints.clear();
        m_floats.clear();
        HRESULT hr = ReadMembers(*t, *obj, depth, true);
        if (FAILED(hr)) return hr;
        // Values left over in a binary list belong to no member: the object is damaged.
        if (!m_ints.empty() || !m_floats.empty()) return DXFILEERR_BADOBJECT;
        for (;;) {
            SkipSeparators();
            // Refers to the lexer's peek slot, so it must not be read again once Next or
            // ParseObject has run below.
            const Token& p = m_lex.Peek();
            if (p.kind == Tok::RBrace) {
                m_lex.Next();
                break;
            }
            if (p.kind == Tok::Name) {
                std::shared_ptr<DataObject> child;
                hr = ParseObject(child, depth + 1);
                if (FAILED(hr)) return hr;
                Child nested;
                nested.data = std::move(child);
                obj->children.push_back(std::move(nested));
            } else if (p.kind == Tok::LBrace) {
                m_lex.Next();
                Child ref;
                ref.isReference = true;
                // Three forms are accepted inside the braces: a name, a GUID, or a name followed
                // by a GUID. Empty braces are an error.
                Token r = m_lex.Next();
                if (r.kind == Tok::Name) {
                    ref.referenceName = r.text;
                    r = m_lex.Next();
                }
                if (r.kind == Tok::Guid) {
                    ref.referenceGuid = r.guid;
                    ref.hasReferenceGuid = true;
                    r = m_lex.Next();
                }
                if (r.kind != Tok::RBrace || (ref.referenceName.empty() && !ref.hasReferenceGuid))
                    return DXFILEERR_PARSEERROR;
                obj->children.push_back(std::move(ref));
            } else {
                return DXFILEERR_PARSEERROR;
            }
        }
        // Registered after its children, so a child with the same name as its parent comes earlier
        // in the index. Unnamed objects are left out.
        if (!obj->name.empty()) m_named.emplace(obj->name, obj);
        out = obj;
        return DXFILE_OK;
    }

    // Runs after the last object has been read, when every named object is in the index. Matching
    // uses the name alone; a GUID in the reference is not looked at here.
    HRESULT ResolveReferences(ParsedFile& file)
    {
        std::function<HRESULT(DataObject&, int)> walk = [&](DataObject& o, int depth) -> HRESULT {
            for (Child& c : o.children) {
                if (c.isReference) {
                    // Equal names keep the order in which they were added, so lower_bound picks
                    // the object that was finished first.
                    auto it = m_named.lower_bound(c.referenceName);
                    if (it != m_named.end() && it->first == c.referenceName) c.target = it->second;
                    // An unresolved reference stays: the frame reference of an animation names
                    // a frame by name only, and callers read the name.
                } else if (c.data && depth < kMaxDepth) {
                    HRESULT hr = walk(*c.data, depth + 1);
                    if (FAILED(hr)) return hr;
                }
            }
            return DXFILE_OK;
        };
        for (auto& o : file.objects) {
            HRESULT hr = walk(*o, 0);
            if (FAILED(hr)) return hr;
        }
        return DXFILE_OK;
    }

    Lexer& m_lex;
    TemplateSet& m_templates;
    // Values of the current binary list that have not been handed out yet.
    std::deque<uint32_t> m_ints;
    std::deque<double> m_floats;
    // Weak pointers, so the index does not keep objects alive; they are owned by the file's object
    // list and by their parents.
    std::multimap<std::string, std::weak_ptr<DataObject>> m_named;
    // Counts over the whole file and is not reset per object, so many small objects share one
    // limit.
    uint64_t m_work = 0;
    uint64_t m_workLimit;
};

struct Header {
    bool binary = false;
    bool compressed = false;
    bool doubles = false;
};

// The header is 16 bytes: the magic, four bytes not looked at here, the format at offset 8 and the
// float size at offset 12. The caller must pass in a fresh Header, since flags are only ever set
// to true.
HRESULT ReadHeader(const uint8_t* data, size_t size, Header& h)
{
    if (size < 16 || std::memcmp(data, "xof ", 4) != 0) return DXFILEERR_BADFILETYPE;
    const std::string format(reinterpret_cast<const char*>(data) + 8, 4);
    const std::string floats(reinterpret_cast<const char*>(data) + 12, 4);
    if (format == "txt ") {
    } else if (format == "bin ") {
        h.binary = true;
    } else if (format == "tzip") {
        h.compressed = true;
    } else if (format == "bzip") {
        h.binary = h.compressed = true;
    } else {
        return DXFILEERR_BADFILETYPE;
    }
    // The size matters for binary float lists; text numbers are converted as double either way.
    if (floats == "0064")
        h.doubles = true;
    else if (floats != "0032")
        return DXFILEERR_BADFILEFLOATSIZE;
    return DXFILE_OK;
}

}  // namespace

TemplateSet::TemplateSet() = default;

// Looks in this set first, then along the chain of base sets. Null means that no set in the chain
// has the name.
const Template* TemplateSet::Find(const std::string& name) const
{
    auto it = m_templates.find(name);
    if (it != m_templates.end()) return it->second.get();
    return m_base ? m_base->Find(name) : nullptr;
}

// The name is looked for in the base sets too, so a template known there is not added a second
// time here.
void TemplateSet::Add(Template t)
{
    // A file may declare a standard template again: the first declaration stays, so objects
    // already parsed keep pointing at a live template.
    if (Find(t.name)) return;
    // Copied first, because the same call moves t into the new template and would otherwise use
    // its name as the key while emptying it.
    std::string name = t.name;
    m_templates.emplace(std::move(name), std::make_unique<Template>(std::move(t)));
}

// Rebuilds the plain file in out, header included, so the caller can treat it like an uncompressed
// one. The header must have been checked by ReadHeader already. On failure out may hold a partial
// result.
HRESULT Decompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    // After the 16-byte header: the total size of the plain file (header included), then
    // blocks of {uint16 plain size, uint16 packed size, "CK", deflate data}; each block is
    // deflated with the previous block's output as its dictionary.
    if (size < 20) return DXFILEERR_BADFILE;
    const uint32_t total = uint32_t(data[16]) | uint32_t(data[17]) << 8 | uint32_t(data[18]) << 16 |
                           uint32_t(data[19]) << 24;
    // The total comes from the file and bounds how far out can grow. At least 16 is required
    // because the header is part of it.
    if (total < 16 || total > kMaxObjectBytes) return DXFILEERR_BADFILE;
    out.assign(data, data + 16);
    // The first letter of the format decides the plain form: "tzip" becomes "txt " and "bzip"
    // becomes "bin ".
    std::memcpy(out.data() + 8, data[8] == 't' ? "txt " : "bin ", 4);
    size_t at = 20;
    size_t previousStart = 16;
    // Ends once the blocks add up to exactly the total: 40016 is reached by the 16-byte header and
    // blocks of 32768 and 7232. A block of plain size 0 is refused, so each round moves forward.
    while (out.size() < total) {
        // Four bytes of sizes and the two letters "CK" must be present before they are read. The
        // cursor never passes size, so the subtraction cannot wrap.
        if (size - at < 6) return DXFILEERR_BADFILE;
        const size_t plain = size_t(data[at] | data[at + 1] << 8);
        const size_t packed = size_t(data[at + 2] | data[at + 3] << 8);
        at += 4;
        if (packed < 2 || packed > size - at || data[at] != 'C' || data[at + 1] != 'K' ||
            plain == 0 || plain > total - out.size())
            return DXFILEERR_BADFILE;
        z_stream z{};
        // Negative window bits select raw deflate data, as the blocks carry no zlib header or
        // checksum.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return DXFILEERR_BADFILE;
        const size_t blockStart = out.size();
        // The first block starts at 16 and has nothing before it. Each inflate call uses a new
        // stream, so the earlier output has to be supplied here. It must happen before the resize
        // below, which may move the buffer; zlib keeps its own copy.
        if (blockStart > 16) {
            inflateSetDictionary(&z, out.data() + previousStart, uInt(blockStart - previousStart));
        }
        out.resize(blockStart + plain);
        z.next_in = const_cast<Bytef*>(data + at + 2);
        // The packed size includes the two letters "CK", which are not part of the deflate data.
        z.avail_in = uInt(packed - 2);
        z.next_out = out.data() + blockStart;
        z.avail_out = uInt(plain);
        int rc = inflate(&z, Z_FINISH);
        // A full output buffer is what counts. zlib may report Z_OK or Z_BUF_ERROR when the output
        // is full before it has seen the end marker, so these are accepted too. A block that
        // yields less than its stated size fails.
        const bool complete =
            z.avail_out == 0 && (rc == Z_STREAM_END || rc == Z_OK || rc == Z_BUF_ERROR);
        inflateEnd(&z);
        if (!complete) return DXFILEERR_BADFILE;
        previousStart = blockStart;
        at += packed;
    }
    return DXFILE_OK;
}

// Parses a complete file into out. The objects point to templates in the given set, so the set
// must live at least as long as they do. On failure out is left without objects, but templates
// declared before the error stay in the set.
HRESULT ParseXFile(const uint8_t* data, size_t size, TemplateSet& templates, ParsedFile& out)
{
    out.objects.clear();
    Header h;
    HRESULT hr = ReadHeader(data, size, h);
    if (FAILED(hr)) return hr;
    // Declared outside the branch because the lexer reads from this buffer until parsing is done.
    std::vector<uint8_t> plain;
    if (h.compressed) {
        hr = Decompress(data, size, plain);
        if (FAILED(hr)) return hr;
        data = plain.data();
        size = plain.size();
    }
    Lexer lex(data + 16, size - 16, h.binary, h.doubles);
    Parser parser(lex, templates);
    hr = parser.ParseAll(&out);
    if (FAILED(hr)) out.objects.clear();
    return hr;
}

// Loads template declarations, with or without a file header. Without one, the Header defaults
// apply and the data is read as uncompressed text. Any data object in the input is a parse error,
// because ParseAll gets no place to store it.
HRESULT ParseTemplates(const uint8_t* data, size_t size, TemplateSet& templates)
{
    Header h;
    // Too little data, or data without the magic, is taken as bare declarations and not as an
    // error. Once the magic is there, the rest of the header must be valid.
    const bool full = size >= 16 && std::memcmp(data, "xof ", 4) == 0;
    std::vector<uint8_t> plain;
    if (full) {
        HRESULT hr = ReadHeader(data, size, h);
        if (FAILED(hr)) return hr;
        if (h.compressed) {
            hr = Decompress(data, size, plain);
            if (FAILED(hr)) return hr;
            data = plain.data();
            size = plain.size();
        }
        data += 16;
        size -= 16;
    }
    Lexer lex(data, size, h.binary, h.doubles);
    Parser parser(lex, templates);
    return parser.ParseAll(nullptr);
}

}  // namespace zn::xfile
