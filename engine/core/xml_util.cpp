// The nesting bound is found by a scan that walks the text the way TinyXML 2.6 reads it, down to
// its quirks: entities and UTF-8 sequences that its character reader steps over whole (so a quote
// or "<" inside one is no quote or tag to it), names without quotes, the prefix match of end
// tags, and the switch to UTF-8 on a declaration. Where TinyXML would stop with an error the scan
// may stop too, because TinyXML then nests no further; where it would read past the end of the
// text the document is refused. The scan keeps a counter, never a stack, so it cannot overflow.
#include "engine/core/xml_util.h"

#include <cctype>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "engine/core/text.h"
#include "platform/win32/windows.h"

namespace {

bool IsWhite(char c) { return std::isspace((unsigned char)c) || c == '\n' || c == '\r'; }

bool IsNameStart(char c)
{
    const unsigned char u = (unsigned char)c;
    return (u >= 127 || std::isalpha(u) || c == '_') && c != 0;
}

bool IsNameChar(char c)
{
    const unsigned char u = (unsigned char)c;
    return c != 0 && (u >= 127 || std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':');
}

bool StartsWith(const char* p, const char* tag, bool ignoreCase)
{
    for (; *tag; ++p, ++tag) {
        if (!*p) return false;
        const int a = (unsigned char)*p, b = (unsigned char)*tag;
        if (ignoreCase ? (a < 128 ? std::tolower(a) : a) != (b < 128 ? std::tolower(b) : b)
                       : a != b)
            return false;
    }
    return true;
}

// Bytes TinyXML's character reader takes as one in UTF-8 mode.
int Utf8Length(unsigned char lead)
{
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 1;
}

class DepthScan {
public:
    DepthScan(const char* text, int maxDepth, TiXmlEncoding encoding)
        : m_p(text),
          m_max(maxDepth),
          m_encoding(encoding)
    {
    }

    // False when too deep or when TinyXML would read past the end.
    bool Run();

private:
    const char* SkipWhite(const char* p) const;
    const char* NextChar(const char* p);
    const char* Entity(const char* p) const;
    const char* Quoted(const char* p, char quote);
    const char* Attribute(const char* p, std::string* value);
    const char* Declaration(const char* p, std::string* encoding);
    const char* StartTag(const char* p, bool* empty);
    const char* Text(const char* p);
    static const char* UpTo(const char* p, const char* end);

    bool Utf8() const { return m_encoding == TIXML_ENCODING_UTF8; }

    const char* m_p;
    int m_max;
    TiXmlEncoding m_encoding;
    bool m_overrun = false;
};

const char* DepthScan::SkipWhite(const char* p) const
{
    while (*p) {
        const unsigned char* u = (const unsigned char*)p;
        if (Utf8() && u[0] == 0xef &&
            ((u[1] == 0xbb && u[2] == 0xbf) || (u[1] == 0xbf && (u[2] == 0xbe || u[2] == 0xbf)))) {
            p += 3;
            continue;
        }
        if (!IsWhite(*p)) break;
        ++p;
    }
    return p;
}

// A numeric entity runs to the next ";" when every character back to its "#" or "x" is a digit:
// whatever it covers is no markup to TinyXML.
const char* DepthScan::Entity(const char* p) const
{
    if (p[1] == '#' && p[2]) {
        const bool hex = p[2] == 'x';
        if (hex && !p[3]) return nullptr;
        const char* end = std::strchr(p + (hex ? 3 : 2), ';');
        if (!end) return nullptr;
        for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q) {
            if (!(hex ? std::isxdigit((unsigned char)*q) : std::isdigit((unsigned char)*q)))
                return nullptr;
        }
        return end + 1;
    }
    static const char* const kNamed[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    for (const char* named : kNamed) {
        if (StartsWith(p, named, false)) return p + std::strlen(named);
    }
    return p + 1;
}

const char* DepthScan::NextChar(const char* p)
{
    const int length = Utf8() ? Utf8Length((unsigned char)*p) : 1;
    if (length == 1) return *p == '&' ? Entity(p) : p + 1;
    for (int i = 1; i < length; ++i) {
        if (!p[i]) {
            m_overrun = true;
            return nullptr;
        }
    }
    return p + length;
}

const char* DepthScan::Quoted(const char* p, char quote)
{
    while (p && *p && *p != quote) p = NextChar(p);
    if (!p || !*p) return nullptr;
    ++p;
    return *p ? p : nullptr;
}

const char* DepthScan::Attribute(const char* p, std::string* value)
{
    p = SkipWhite(p);
    if (!IsNameStart(*p)) return nullptr;
    while (IsNameChar(*p)) ++p;
    p = SkipWhite(p);
    if (*p != '=') return nullptr;
    p = SkipWhite(p + 1);
    if (!*p) return nullptr;
    if (*p == '\'' || *p == '"') {
        const char* start = p + 1;
        const char* end = Quoted(start, *p);
        if (end && value) value->assign(start, size_t(end - 1 - start));
        return end;
    }
    const char* start = p;
    for (; *p && !IsWhite(*p) && *p != '/' && *p != '>'; ++p) {
        if (*p == '\'' || *p == '"') return nullptr;
    }
    if (value) value->assign(start, size_t(p - start));
    return p;
}

const char* DepthScan::Declaration(const char* p, std::string* encoding)
{
    p += 5;
    while (p && *p) {
        if (*p == '>') return p + 1;
        p = SkipWhite(p);
        if (StartsWith(p, "version", true) || StartsWith(p, "standalone", true)) {
            p = Attribute(p, nullptr);
        } else if (StartsWith(p, "encoding", true)) {
            p = Attribute(p, encoding);
        } else {
            while (*p && *p != '>' && !IsWhite(*p)) ++p;
        }
    }
    return nullptr;
}

const char* DepthScan::StartTag(const char* p, bool* empty)
{
    p = SkipWhite(p + 1);
    if (!IsNameStart(*p)) return nullptr;
    while (IsNameChar(*p)) ++p;
    while (p && *p) {
        p = SkipWhite(p);
        if (*p == '/') {
            *empty = true;
            return p[1] == '>' ? p + 2 : nullptr;
        }
        if (*p == '>') {
            *empty = false;
            return p + 1;
        }
        p = Attribute(p, nullptr);
    }
    return nullptr;
}

// Text up to the next "<", which is left for the caller.
const char* DepthScan::Text(const char* p)
{
    while (p && *p && *p != '<') p = IsWhite(*p) ? p + 1 : NextChar(p);
    if (!p || !*p || !p[1]) return nullptr;
    return p;
}

const char* DepthScan::UpTo(const char* p, const char* end)
{
    while (*p && !StartsWith(p, end, false)) ++p;
    return *p ? p + std::strlen(end) : p;
}

bool DepthScan::Run()
{
    const unsigned char* u = (const unsigned char*)m_p;
    if (m_encoding == TIXML_ENCODING_UNKNOWN && u[0] == 0xef && u[1] == 0xbb && u[2] == 0xbf)
        m_encoding = TIXML_ENCODING_UTF8;
    int depth = 0;
    const char* p = m_p;
    while (p) {
        p = SkipWhite(p);
        if (!*p) break;
        if (*p != '<') {
            // Text ends the document at its top level; inside an element it is a text node.
            if (depth == 0) break;
            p = Text(p);
            continue;
        }
        if (depth > 0 && p[1] == '/') {
            // The end of the open element: its name, spaces, then ">".
            p += 2;
            while (IsNameChar(*p)) ++p;
            p = SkipWhite(p);
            if (*p != '>') break;
            ++p;
            --depth;
            continue;
        }
        if (StartsWith(p, "<?xml", true)) {
            std::string encoding;
            p = Declaration(p, &encoding);
            if (p && depth == 0 && m_encoding == TIXML_ENCODING_UNKNOWN) {
                // TinyXML decodes the value before it looks at it; no file of ours writes an
                // entity there, so one is not worth following.
                if (encoding.find('&') != std::string::npos) return false;
                m_encoding = encoding.empty() || StartsWith(encoding.c_str(), "UTF-8", true) ||
                                     StartsWith(encoding.c_str(), "UTF8", true)
                                 ? TIXML_ENCODING_UTF8
                                 : TIXML_ENCODING_LEGACY;
            }
        } else if (StartsWith(p, "<!--", false)) {
            p = UpTo(p + 4, "-->");
        } else if (StartsWith(p, "<![CDATA[", false)) {
            p = UpTo(p + 9, "]]>");
            if (!*p) break;
        } else if (StartsWith(p, "<!", false) || !IsNameStart(p[1])) {
            p = std::strchr(p, '>');
            if (p) ++p;
        } else {
            bool empty = false;
            p = StartTag(p, &empty);
            if (p && !empty && ++depth > m_max) return false;
        }
    }
    return !m_overrun;
}

void Refuse(TiXmlDocument& document, int error)
{
    document.SetError(error, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
}

}  // namespace

bool XmlDepthWithin(const char* text, int maxDepth, TiXmlEncoding encoding)
{
    return text && DepthScan(text, maxDepth, encoding).Run();
}

bool ParseXmlText(TiXmlDocument& document, const char* text, TiXmlEncoding encoding)
{
    if (!text || !*text) {
        Refuse(document, TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
        return false;
    }
    if (!XmlDepthWithin(text, kMaxXmlDepth, encoding)) {
        Refuse(document, TiXmlBase::TIXML_ERROR_PARSING_ELEMENT);
        return false;
    }
    document.Parse(text, nullptr, encoding);
    return !document.Error();
}

bool LoadXmlFile(TiXmlDocument& document, FILE* file, TiXmlEncoding encoding)
{
    document.Clear();
    if (!file) {
        Refuse(document, TiXmlBase::TIXML_ERROR_OPENING_FILE);
        return false;
    }
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        info.st_size > kMaxXmlFileBytes || std::fseek(file, 0, SEEK_SET) != 0) {
        Refuse(document, TiXmlBase::TIXML_ERROR_OPENING_FILE);
        return false;
    }
    std::string text(size_t(info.st_size), '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    // As TinyXML's own file reader: the text ends at its first NUL, and CR LF and lone CR become
    // LF.
    text.resize(std::strlen(text.c_str()));
    size_t out = 0;
    for (size_t in = 0; in < text.size(); ++in) {
        if (text[in] == '\r') {
            text[out++] = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
        } else {
            text[out++] = text[in];
        }
    }
    text.resize(out);
    return ParseXmlText(document, text.c_str(), encoding);
}

bool LoadXmlFile(TiXmlDocument& document, const char16_t* path, TiXmlEncoding encoding)
{
    FILE* file = path && *path ? _wfopen(path, u"rb") : nullptr;
    const bool loaded = LoadXmlFile(document, file, encoding);
    if (file) std::fclose(file);
    return loaded;
}

bool LoadXmlFile(TiXmlDocument& document, const char* path, TiXmlEncoding encoding)
{
    std::u16string wide;
    if (!path || !ToWide(path, wide, CP_ACP)) {
        document.Clear();
        Refuse(document, TiXmlBase::TIXML_ERROR_OPENING_FILE);
        return false;
    }
    return LoadXmlFile(document, wide.c_str(), encoding);
}
