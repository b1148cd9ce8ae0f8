/*
 * Parses XML files on first request and hands out raw pointers to documents that the map owns.
 * Such a pointer stays valid until Clear, or until a direct Load of the same path replaces the
 * document.
 */
#include "game/state/xml_cache.h"

#include "engine/core/text.h"
#include "engine/core/xml_util.h"
#include "platform/win32/windows.h"

#include <cstdio>

CXMLCache g_XMLCache;

CXMLCache::~CXMLCache() { Clear(); }

TiXmlDocument* CXMLCache::Get(const char* path)
{
    if (!path || !*path) return nullptr;
    auto found = m_documents.find(path);
    if (found != m_documents.end()) return found->second.get();
    return Load(path);
}

TiXmlDocument* CXMLCache::Load(const char* path)
{
    if (!path || !*path) return nullptr;
    // Opened as the Win32 file calls open game paths: either separator, any case.
    std::u16string wide;
    FILE* file = ToWide(path, wide, CP_ACP) ? _wfopen(wide.c_str(), u"rb") : nullptr;
    auto document = std::make_unique<TiXmlDocument>(path);
    const bool parsed = file && LoadXmlFile(*document, file);
    // LoadXmlFile leaves the handle to this function, so it is closed whether or not the parse
    // succeeded.
    if (file) std::fclose(file);
    if (!parsed) {
        char line[600];
        std::snprintf(line, sizeof line, "No XML %s\n", path);
        OutputDebugStringA(line);
        return nullptr;
    }
    // Taken before the move, which leaves document empty.
    TiXmlDocument* result = document.get();
    m_documents[path] = std::move(document);
    return result;
}

void CXMLCache::Clear() { m_documents.clear(); }
