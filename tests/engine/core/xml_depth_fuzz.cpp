// The nesting scan against TinyXML itself: whenever the scan finds a text within a small depth,
// the tree TinyXML builds from it (complete or cut short by an error) is no deeper, but for the
// one element whose start tag ended the parse (it is linked all the same, and never nests).
#include <cstdint>
#include <string>

#include "engine/core/xml_util.h"
#include "tests/engine/core/xml_tree_depth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8}) {
        if (!XmlDepthWithin(text.c_str(), 3, encoding)) continue;
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, encoding);
        if (zn::test::XmlTreeDepth(&document) > 4) __builtin_trap();
    }
    return 0;
}
