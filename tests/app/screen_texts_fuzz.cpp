// Any bytes as a HUD format from the language file (UTF-8) and as a query value: the format
// gives at most 260 characters without reading an argument it was not given, and an encoded
// value keeps to the bytes that cannot end or add a field.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/hud.h"
#include "app/score_queries.h"
#include "engine/core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::u16string format;
    ToWide(bytes, format, CP_UTF8);
    for (int value : {0, -1, 2147483647, -2147483647 - 1})
        if (FormatHudNumber(format, value).size() > 260) abort();
    const std::string encoded = EncodeQueryValue(bytes);
    for (char c : encoded) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E || c == '&' || c == '=' || c == '+' || c == '#') abort();
    }
    return 0;
}
