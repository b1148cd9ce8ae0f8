/*
 * Writes display modes as list texts and finds the mode again from such a text.
 */
#include "app/options_values.h"

#include <cstdio>

#include "game/presentation/direct3d.h"

std::string ModeListText(const CDisplayMode& mode)
{
    char text[48];
    std::snprintf(text, sizeof text, "%d:%d:%d", int(mode.Width), int(mode.Height),
                  CDirect3D::FormatBits(mode.Format));
    return text;
}

int ModeFromListText(const std::string& text, const CDirect3D& direct3d)
{
    int width = 0, height = 0, bits = 0;
    // Two numbers are enough: "1024:768" leaves bits at 0, which the search below takes as 32.
    if (std::sscanf(text.c_str(), "%d:%d:%d", &width, &height, &bits) < 2) return -1;
    if (width <= 0 || height <= 0) return -1;
    return direct3d.FindMode(UINT(width), UINT(height), bits == 16 ? 16 : 32);
}
