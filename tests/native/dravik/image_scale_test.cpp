/*
 * Tests ScaleKeyedImage, which resizes a KeyedImage of packed 24-bit pixels to a given width and
 * height, with one colour acting as a key. Each destination pixel averages, channel by channel,
 * the source area it covers, weighted by coverage. Key pixels are kept out of that average, and
 * the key takes the whole pixel where it covers half or more of the area.
 */
#include <gtest/gtest.h>

#include "ui/ImageScale.h"

namespace {

constexpr uint32_t kKey = 0xFF00FF;
// Every byte of A to D is a multiple of 0x10, so the averages come out exact: the mean of the four
// top bytes is (0x10+0x40+0x70+0xA0)/4 = 0x58.
constexpr uint32_t A = 0x102030, B = 0x405060, C = 0x708090, D = 0xA0B0C0;

ui::KeyedImage Image(int width, int height, std::vector<uint32_t> pixels) {
    return ui::KeyedImage{width, height, std::move(pixels)};
}

// Doubling maps each source pixel onto a 2x2 block, so nothing is blended and the key is copied
// like any colour.
TEST(ImageScale, DoublingRepeatsEveryPixelKeyIncluded) {
    ui::KeyedImage scaled = ui::ScaleKeyedImage(Image(2, 2, {A, kKey, C, D}), 4, 4, kKey);
    ASSERT_EQ(scaled.width, 4);
    ASSERT_EQ(scaled.height, 4);
    EXPECT_EQ(scaled.pixels, (std::vector<uint32_t>{A, A, kKey, kKey,   //
                                                     A, A, kKey, kKey,   //
                                                     C, C, D, D,         //
                                                     C, C, D, D}));
}

TEST(ImageScale, HalfAgainBlendsNeighboursAndKeepsTheCorners) {
    // From 2 to 3 each destination pixel spans 2/3 of a source pixel, so the corners lie inside
    // one source pixel and keep it exactly.
    ui::KeyedImage scaled = ui::ScaleKeyedImage(Image(2, 2, {A, B, C, D}), 3, 3, kKey);
    ASSERT_EQ(scaled.pixels.size(), 9u);
    EXPECT_EQ(scaled.pixels[0], A);
    EXPECT_EQ(scaled.pixels[2], B);
    EXPECT_EQ(scaled.pixels[6], C);
    EXPECT_EQ(scaled.pixels[8], D);
    // The middle covers a quarter of each.
    EXPECT_EQ(scaled.pixels[4], 0x586878u);
    // The top edge's middle: half A, half B.
    EXPECT_EQ(scaled.pixels[1], 0x283848u);
}

TEST(ImageScale, TheKeyWinsWhereItCoversHalfAndNeverBlendsIntoColours) {
    struct Case {
        const char* what;
        ui::KeyedImage source;
        int width;
        std::vector<uint32_t> expected;
    };
    // From 3 to 2 each destination pixel covers 1.5 source pixels: with {A, key, A} the key covers
    // a third and the result is pure A, and with {key, A, A} it covers two thirds and wins. From 2
    // to 3 the middle pixel is half key and becomes the key.
    const Case cases[] = {
        {"half key, half colour", Image(2, 1, {kKey, A}), 3, {kKey, kKey, A}},
        {"a third key", Image(3, 1, {A, kKey, A}), 2, {A, A}},
        {"two thirds key", Image(3, 1, {kKey, A, A}), 2, {kKey, A}},
        {"a colour averaging to the key", Image(2, 1, {0xFE00FF, 0xFF00FE}), 1, {0xFF00FE}},
        {"all key", Image(2, 1, {kKey, kKey}), 3, {kKey, kKey, kKey}},
    };
    // The fourth case expects 0xFF00FE, not the key value, from two colours close to it, so a
    // blended colour is kept apart from the key.
    for (const Case& c : cases) {
        ui::KeyedImage scaled = ui::ScaleKeyedImage(c.source, c.width, 1, kKey);
        EXPECT_EQ(scaled.pixels, c.expected) << c.what;
    }
}

TEST(ImageScale, AStripScalesImageByImage) {
    // Two 2x1 images side by side, to 3x1 each: nothing of one leaks into the other.
    ui::KeyedImage scaled = ui::ScaleKeyedImage(Image(4, 1, {A, A, B, B}), 6, 1, kKey);
    EXPECT_EQ(scaled.pixels, (std::vector<uint32_t>{A, A, A, B, B, B}));
}

// An empty source, a pixel vector shorter than width times height, or a zero target width all give
// no pixels.
TEST(ImageScale, NothingFromAnEmptyOrShortSource) {
    EXPECT_TRUE(ui::ScaleKeyedImage(Image(0, 0, {}), 4, 4, kKey).pixels.empty());
    EXPECT_TRUE(ui::ScaleKeyedImage(Image(2, 2, {A}), 4, 4, kKey).pixels.empty());
    EXPECT_TRUE(ui::ScaleKeyedImage(Image(1, 1, {A}), 0, 4, kKey).pixels.empty());
}

} // namespace
