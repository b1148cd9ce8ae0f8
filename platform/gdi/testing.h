// Hooks for tests into the GDI stand-in. Game code never includes this.
#pragma once

#include <cstddef>

namespace zn::gdi::testing {

// GDI objects alive now: fonts (CreateFontW), DIB sections and memory DCs.
size_t LiveFonts();
size_t LiveBitmaps();
size_t LiveDcs();

}  // namespace zn::gdi::testing
