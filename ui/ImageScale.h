#pragma once

// Resampling of the program's small bitmaps (tool-bar and menu strips) to another screen scale.
#include <cstdint>
#include <vector>

namespace ui {

// An image of 0x00RRGGBB pixels, row by row, in which one colour (the key) is transparent.
struct KeyedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// The image at width x height: each new pixel is the area-weighted mean of the opaque pixels it
// covers, or the key where the key covers half of it or more. An exact multiple repeats pixels
// (2x stays crisp); anything else blends the colours of neighbours, never with the key.
KeyedImage ScaleKeyedImage(const KeyedImage& source, int width, int height, uint32_t key);

} // namespace ui
