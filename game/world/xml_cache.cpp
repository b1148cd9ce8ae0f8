/*
 * Parses an XML file on its first request and hands out the kept document afterwards, keyed by the
 * exact path text. A failed load is not remembered, so the next request tries again.
 */
#include "game/world/xml_cache.h"

#include "platform/win32/windows.h"

#include <cstdio>

CXMLCache::~CXMLCache() { Clear(); }

TiXmlDocument* CXMLCache::Get(const char* path)
{
    if (!path || !*path)
        return nullptr;
    auto found = m_documents.find(path);
    if (found != m_documents.end())
        return found->second.get();
    return Load(path);
}

TiXmlDocument* CXMLCache::Load(const char* path)
{
    if (!path || !*path)
        return nullptr;
    auto document = std::make_unique<TiXmlDocument>(path);
    if (!document->LoadFile(TIXML_DEFAULT_ENCODING)) {
        char line[600];
        std::snprintf(line, sizeof line, "No XML %s\n", path);
        OutputDebugStringA(line);
        return nullptr;
    }
    // Taken before the move empties the local pointer; Clear destroys the document it points to.
    TiXmlDocument* result = document.get();
    m_documents[path] = std::move(document);
    return result;
}

void CXMLCache::Clear() { m_documents.clear(); }
