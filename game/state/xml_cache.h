// The one cache through which every XML file of the game world is parsed, once, and kept
// until exit. Paths are keys as written: the same file under two spellings is parsed twice.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <string>
#include <unordered_map>

class CXMLCache {
public:
    CXMLCache() = default;
    ~CXMLCache();
    CXMLCache(const CXMLCache&) = delete;
    CXMLCache& operator=(const CXMLCache&) = delete;

    // The cached document of the path, else the file parsed now; null for an empty path or a
    // file that does not parse (nothing is cached then, so a later call tries again).
    TiXmlDocument* Get(const char* path);
    // Parses the file and enters it; on failure traces "No XML <path>" and returns null.
    TiXmlDocument* Load(const char* path);
    void Clear();

private:
    std::unordered_map<std::string, std::unique_ptr<TiXmlDocument>> m_documents;
};

extern CXMLCache g_XMLCache;
