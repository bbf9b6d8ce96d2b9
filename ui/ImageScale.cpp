/*
 * Resamples a keyed image by area averaging in whole numbers. Target cells and source cells are
 * measured in the same units, 1/(target size) of a source cell, which Cover and Overlap give, so a
 * source pixel's weight is the product of its row and column overlaps. ScaleKeyedImage fills the
 * result with the key first. Then, for each target pixel, it sums those weights for keyed and
 * other pixels and writes a rounded mean only where the keyed weight stays below half.
 */
#include "ui/ImageScale.h"

#include <cstddef>

namespace ui {

namespace {

// What new cell `index` covers of the source cells, in units of 1/to of a source cell (to: the
// number of new cells), so that every bound is a whole number.
struct Span {
    int64_t begin;
    int64_t end;
};

// The target cell's span scaled by to, on the same scale where source cell c covers [c * to, (c +
// 1) * to).
Span Cover(int index, int from) {
    return Span{static_cast<int64_t>(index) * from, static_cast<int64_t>(index + 1) * from};
}

// From 16 to 24 columns, x = 1 covers [16, 32), while source column 0 covers [0, 24) and column 1
// covers [24, 48): overlaps of 8 and 8, an even blend. At exactly 2x, a target cell lies inside
// one source cell and copies it.
int64_t Overlap(const Span& span, int cell, int to) {
    int64_t begin = static_cast<int64_t>(cell) * to;
    int64_t end = begin + to;
    int64_t low = span.begin > begin ? span.begin : begin;
    int64_t high = span.end < end ? span.end : end;
    return high > low ? high - low : 0;
}

} // namespace

KeyedImage ScaleKeyedImage(const KeyedImage& source, int width, int height, uint32_t key) {
    KeyedImage result;
    // Bad sizes, or fewer pixels than width times height, give an empty 0 x 0 image.
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0 ||
        source.pixels.size() < static_cast<size_t>(source.width) * static_cast<size_t>(source.height))
        return result;
    result.width = width;
    result.height = height;
    result.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), key);
    for (int y = 0; y < height; ++y) {
        Span rows = Cover(y, source.height);
        // Integer division gives the first source row the span touches, and the loop below stops
        // at the first row that starts at or past the span's end.
        int firstRow = static_cast<int>(rows.begin / height);
        for (int x = 0; x < width; ++x) {
            Span columns = Cover(x, source.width);
            int firstColumn = static_cast<int>(columns.begin / width);
            int64_t keyed = 0, total = 0, red = 0, green = 0, blue = 0;
            for (int row = firstRow; row < source.height && static_cast<int64_t>(row) * height < rows.end; ++row) {
                int64_t across = Overlap(rows, row, height);
                for (int column = firstColumn;
                     column < source.width && static_cast<int64_t>(column) * width < columns.end; ++column) {
                    int64_t weight = across * Overlap(columns, column, width);
                    if (weight == 0)
                        continue;
                    // The top byte is ignored, both here and in the key.
                    uint32_t pixel = source.pixels[static_cast<size_t>(row) * static_cast<size_t>(source.width) + static_cast<size_t>(column)] & 0xFFFFFFu;
                    total += weight;
                    if (pixel == (key & 0xFFFFFFu)) {
                        keyed += weight;
                        continue;
                    }
                    red += weight * ((pixel >> 16) & 0xFF);
                    green += weight * ((pixel >> 8) & 0xFF);
                    blue += weight * (pixel & 0xFF);
                }
            }
            int64_t opaque = total - keyed;
            // A keyed weight of half or more, or no opaque weight, leaves the key already filled
            // in.
            if (opaque <= 0 || keyed * 2 >= total)
                continue;
            // Rounds to the nearest value: a sum of 300 over an opaque weight of 8 gives (300 + 4)
            // / 8 = 38.
            auto mean = [&](int64_t sum) { return static_cast<uint32_t>((sum + opaque / 2) / opaque); };
            uint32_t pixel = (mean(red) << 16) | (mean(green) << 8) | mean(blue);
            // Rounding must not land on the key itself: that pixel would turn transparent.
            if (pixel == (key & 0xFFFFFFu))
                pixel ^= 1;
            result.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = pixel;
        }
    }
    return result;
}

} // namespace ui
