// Small readers of TinyXML elements shared by the game's XML files: element names compared
// without regard to case, and attributes that keep a default when missing or malformed.
#pragma once

#include <strings.h>
#include <tinyxml.h>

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
