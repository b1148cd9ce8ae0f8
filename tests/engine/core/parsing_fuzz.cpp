// Any attribute text through the number, colour and switch parsers, narrow and wide: the outputs
// beyond the count stay 0, and the cursor never leaves the text.
#include <cstdint>
#include <string>

#include "engine/core/parsing.h"
#include "engine/core/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // up to the first zero byte, as an attribute would be
    std::u16string wide(text.begin(), text.end());

    float floats[6];
    const float ranges[12] = {0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 6};
    int ints[6];
    for (const float* table : {static_cast<const float*>(nullptr), ranges}) {
        int n = ParseFloats(text.c_str(), floats, 6, table);
        if (n < 0 || n > 6) __builtin_trap();
        for (int i = n; i < 6; ++i)
            if (floats[i] != 0) __builtin_trap();
    }
    ParseInts(text.c_str(), ints, 6, nullptr);
    ParseFloatsW(wide.c_str(), floats, 6, nullptr);
    const char* cursor = text.c_str();
    while (*cursor && ParseIntList(&cursor, ints, 2, nullptr) > 0) {
        if (cursor < text.c_str() || cursor > text.c_str() + text.size()) __builtin_trap();
        if (*cursor) ++cursor;
    }
    ParseColor(text.c_str());
    ParseColorW(wide.c_str());
    ParseBoolTrue(text.c_str());
    ParseBoolFalse(text.c_str());
    znVariant v(text.c_str());
    v.SetWString(wide);
    return 0;
}
