// Any bytes through the text conversions and the wide formatter's string conversions: no crash,
// exact counts, and text that converts strictly comes back unchanged. The same bytes as a format
// from data, through the checked formatter with the arguments the forms pass: bounded output.
#include "platform/win32/wide_format.h"
#include "platform/win32/windows.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    for (UINT cp : {(UINT)CP_UTF8, (UINT)CP_ACP}) {
        for (DWORD flags : {(DWORD)0, (DWORD)MB_ERR_INVALID_CHARS}) {
            int n = MultiByteToWideChar(cp, flags, bytes, (int)size, nullptr, 0);
            if (n <= 0) continue;
            std::vector<WCHAR> wide((size_t)n);
            if (MultiByteToWideChar(cp, flags, bytes, (int)size, wide.data(), n) != n) abort();
            int back = WideCharToMultiByte(cp, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
            std::string narrow((size_t)back, '\0');
            if (back <= 0 || WideCharToMultiByte(cp, 0, wide.data(), n, narrow.data(), back,
                                                 nullptr, nullptr) != back)
                abort();
            // Strict UTF-8 and every 1252 byte convert losslessly.
            if ((cp == CP_ACP || flags == MB_ERR_INVALID_CHARS) &&
                narrow != std::string(bytes, size))
                abort();
        }
    }
    // The bytes as wide text through the string conversions, cut and padded into a small buffer.
    std::vector<WCHAR> text(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2) text[i / 2] = (WCHAR)(data[i] | (data[i + 1] << 8));
    WCHAR out[64];
    _snwprintf(out, 64, u"%s|%.3s|%10s", text.data(), text.data(), text.data());
    swprintf(out, 64, u"%S", bytes[size - 1] == 0 ? bytes : "x");
    using zn::win32::FormatArg;
    const FormatArg args[2] = {FormatArg::Double(-1234.5678), FormatArg::Wide(u"item")};
    for (size_t first = 0; first < 2; ++first)
        if (zn::win32::FormatChecked(text.data(), args + first, 2 - first, 512).size() > 512)
            abort();
    return 0;
}
