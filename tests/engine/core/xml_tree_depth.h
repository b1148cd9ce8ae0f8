// The deepest element of a parsed TinyXML tree, walked without recursion.
#pragma once

#include <tinyxml.h>

namespace zn::test {

inline int XmlTreeDepth(const TiXmlNode* root)
{
    int depth = 0, deepest = 0;
    const TiXmlNode* node = root->FirstChild();
    while (node) {
        if (node->ToElement() && depth + 1 > deepest) deepest = depth + 1;
        if (node->FirstChild()) {
            ++depth;
            node = node->FirstChild();
            continue;
        }
        while (node && node != root && !node->NextSibling()) {
            node = node->Parent();
            --depth;
        }
        node = node && node != root ? node->NextSibling() : nullptr;
    }
    return deepest;
}

}  // namespace zn::test
