// The game's one way to read XML, and small readers of TinyXML elements shared by its files.
//
// Every XML the game reads from disk or from a peer (settings, scores, server replies, info.xml,
// languages, materials, scene and object files, levels.xml, forms, particles, tracks) goes
// through LoadXmlFile or ParseXmlText, never through TiXmlDocument::LoadFile or Parse directly:
// - only a plain file of at most kMaxXmlFileBytes is read (a folder in its place made TinyXML ask
//   for a buffer as long as the largest file offset), and a named pipe never blocks the open;
// - a document nested deeper than kMaxXmlDepth elements is refused before TinyXML sees it, since
//   TinyXML parses (and frees) by recursion and a few hundred KiB of "<a>" overflow the stack.
// A refused document reports false with the document's error set, like any unreadable file, so
// callers keep their usual failure result.
#pragma once

#include <strings.h>
#include <tinyxml.h>

#include <cstddef>
#include <cstdio>

// No file of the game nests anywhere near this deep.
constexpr int kMaxXmlDepth = 256;
// The largest XML file read: far above any form, level list or language file of the game.
constexpr long kMaxXmlFileBytes = 16L << 20;

// The file at a game path (either separator, any case, as _wfopen takes it).
bool LoadXmlFile(TiXmlDocument& document, const char16_t* path,
                 TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
// The same for a narrow game path in the ANSI code page, as the narrow Win32 calls take it.
bool LoadXmlFile(TiXmlDocument& document, const char* path,
                 TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
// An open file, read from its start as TinyXML's LoadFile reads it; the caller closes it.
bool LoadXmlFile(TiXmlDocument& document, FILE* file,
                 TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
// Text already in memory (a server reply, a deciphered file), up to its first NUL.
bool ParseXmlText(TiXmlDocument& document, const char* text,
                  TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

// False when TinyXML could nest deeper than maxDepth elements while parsing the text (or would
// read past its end); text that TinyXML would reject anyway may also count as too deep.
bool XmlDepthWithin(const char* text, int maxDepth, TiXmlEncoding encoding);

inline bool XmlNameIs(const TiXmlElement* e, const char* name)
{
    return e && e->Value() && name && strcasecmp(e->Value(), name) == 0;
}

inline int XmlIntAttribute(const TiXmlElement* e, const char* name, int fallback)
{
    int v = fallback;
    e->QueryIntAttribute(name, &v);
    return v;
}

inline float XmlFloatAttribute(const TiXmlElement* e, const char* name, float fallback)
{
    float v = fallback;
    e->QueryFloatAttribute(name, &v);
    return v;
}
