// The random jitter of kind-0 sprites on an 8-bit view, with the kernel's
// random table filled with known bits. The given palette and the window
// palette are one and the same, so every drawn byte is the sprite byte of
// the pixel the jitter reached.
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "kernel/render/sprite_random.h"
#include "tests/kernel_render/sprite_fixture.h"

namespace {

// A kind-0 sprite of rows x columns (both even), rows of columns + padding
// bytes, each byte its pixel number; drawn at scale 1 centred on (32, 24) of
// a 64 x 48 view, so that view pixel (32 - columns / 2 + c, 24 - rows / 2 +
// r) samples column c of raster row r.
class JitterScene {
public:
    JitterScene(int32_t rows, int32_t columns, int32_t padding) : m_rows(rows), m_columns(columns)
    {
        SpriteShape shape;
        shape.nBytesPerPixel = kSpriteGiven;
        shape.nRows = rows;
        shape.nColumns = columns;
        shape.nRowPadding = padding;
        shape.bKey = false;
        m_sprite = MakeSprite(shape);
        for (size_t p = 0; p < m_sprite.bits.size(); ++p)
            m_sprite.bits[p] = static_cast<uint8_t>(p);
        ViewShape viewShape;
        viewShape.nWidth = 64;
        viewShape.nHeight = 48;
        viewShape.nBytesPerPixel = 1;
        viewShape.bKey = false;
        m_view = MakeView(viewShape);
        // Distinct colours of one green: every move the table asks for is made.
        for (int32_t i = 0; i < 256; ++i)
            m_palette.push_back(SvrPaletteEntry{static_cast<uint16_t>(i), 100,
                                                static_cast<uint16_t>(255 - i)});
        m_windowPalette = std::make_unique<TestPlatformPalette>(m_palette);
        m_window.hPalette = m_windowPalette->Handle();
    }

    int Draw()
    {
        return SvrImageAdd(m_sprite.Record(), m_view.Record(), 32, 24, 1, 0, 0, &m_window,
                           m_palette.data());
    }

    int32_t Stride() const { return m_sprite.info.nStride; }
    int32_t Size() const { return m_sprite.info.nSize; }
    // The byte drawn for sample (c, r), and the pixel number it sampled.
    uint8_t Drawn(int32_t c, int32_t r) const
    {
        size_t row = static_cast<size_t>(24 - m_rows / 2 + r);
        return m_view.bits[row * m_view.info.nStride + 32 - m_columns / 2 + c];
    }
    int32_t Sampled(int32_t c, int32_t r) const { return c + Stride() * r; }
    uint8_t Byte(int32_t p) const { return m_sprite.bits[static_cast<size_t>(p)]; }
    int32_t Rows() const { return m_rows; }
    int32_t Columns() const { return m_columns; }
    std::vector<uint8_t> View() const { return m_view.bits; }
    // The moved samples, in drawing order (rows up, each left to right).
    std::vector<int32_t> MovedSamples() const
    {
        std::vector<int32_t> moved;
        int32_t n = 0;
        for (int32_t r = 0; r < m_rows; ++r)
            for (int32_t c = 0; c < m_columns; ++c, ++n)
                if (Drawn(c, r) != Byte(Sampled(c, r)))
                    moved.push_back(n);
        return moved;
    }

private:
    int32_t m_rows, m_columns;
    TestImage m_sprite;
    TestImage m_view;
    std::vector<SvrPaletteEntry> m_palette;
    std::unique_ptr<TestPlatformPalette> m_windowPalette;
    SvrWinInfo m_window{};
};

std::vector<uint8_t> Bits(uint8_t odd, uint8_t even)
{
    std::vector<uint8_t> bits(kRandomBits);
    for (int32_t i = 0; i < kRandomBits; ++i)
        bits[i] = i % 2 == 1 ? odd : even;
    return bits;
}

// Samples that may move: both neighbours lie inside nSize.
bool MayMove(const JitterScene &scene, int32_t p)
{
    return p < scene.Size() - scene.Stride() - 2;
}

} // namespace

TEST(SpriteJitter, OnesMoveEverySampleRight)
{
    JitterScene scene(12, 10, 2);
    std::vector<uint8_t> bits = Bits(1, 1);
    SetRandomBits(bits.data());
    ASSERT_EQ(scene.Draw(), SVR_OK);
    for (int32_t r = 0; r < scene.Rows(); ++r)
        for (int32_t c = 0; c < scene.Columns(); ++c) {
            int32_t p = scene.Sampled(c, r);
            EXPECT_EQ(scene.Drawn(c, r), scene.Byte(MayMove(scene, p) ? p + 1 : p))
                << "sample " << c << ", " << r;
        }
}

// A 0 then a 1 moves one raster row up: nStride pixels on, not nWidth.
TEST(SpriteJitter, ZeroThenOneMovesOneRowUp)
{
    JitterScene scene(12, 10, 3);
    ASSERT_NE(scene.Stride(), 12);
    std::vector<uint8_t> bits = Bits(0, 1); // cursor 1 gives 0, cursor 2 gives 1, ...
    SetRandomBits(bits.data());
    ASSERT_EQ(scene.Draw(), SVR_OK);
    for (int32_t r = 0; r < scene.Rows(); ++r)
        for (int32_t c = 0; c < scene.Columns(); ++c) {
            int32_t p = scene.Sampled(c, r);
            EXPECT_EQ(scene.Drawn(c, r), scene.Byte(MayMove(scene, p) ? p + scene.Stride() : p))
                << "sample " << c << ", " << r;
        }
}

TEST(SpriteJitter, ZerosMoveNothing)
{
    JitterScene scene(12, 10, 0);
    std::vector<uint8_t> bits = Bits(0, 0);
    SetRandomBits(bits.data());
    ASSERT_EQ(scene.Draw(), SVR_OK);
    EXPECT_TRUE(scene.MovedSamples().empty());
}

// Entry 0 of the table is never read; the walk starts at 1 and comes back to
// 1 after 1023. With only entry 1 set, sample 0 moves; the next 511 samples
// read two zeros each, so samples 512 and 1024 are the next to move.
TEST(SpriteJitter, TheWalkStartsAtOneAndWrapsToOne)
{
    JitterScene scene(34, 40, 0); // 1360 samples, the first 1318 may move
    std::vector<uint8_t> bits(kRandomBits, 0);
    bits[0] = 1;
    bits[1] = 1;
    SetRandomBits(bits.data());
    ASSERT_EQ(scene.Draw(), SVR_OK);
    EXPECT_EQ(scene.MovedSamples(), (std::vector<int32_t>{0, 512, 1024}));
}

TEST(SpriteJitter, EveryCallWalksTheTableFromItsStart)
{
    std::vector<uint8_t> bits(kRandomBits);
    for (int32_t i = 0; i < kRandomBits; ++i)
        bits[i] = static_cast<uint8_t>((i * 7 / 3) & 1);
    SetRandomBits(bits.data());
    JitterScene first(12, 10, 0);
    ASSERT_EQ(first.Draw(), SVR_OK);
    JitterScene second(12, 10, 0);
    ASSERT_EQ(second.Draw(), SVR_OK);
    EXPECT_EQ(first.View(), second.View());
    EXPECT_FALSE(first.MovedSamples().empty());
}

// An empty table is filled from the runtime's generator on first need, once.
TEST(SpriteJitter, TheTableIsFilledOnceFromTheGenerator)
{
    SetRandomBits(nullptr);
    JitterScene scene(12, 10, 0);
    ASSERT_EQ(scene.Draw(), SVR_OK);
    const uint8_t *table = RandomBits();
    std::vector<uint8_t> filled(table, table + kRandomBits);
    EXPECT_EQ(std::set<uint8_t>(filled.begin(), filled.end()), (std::set<uint8_t>{0, 1}));
    JitterScene again(12, 10, 0);
    ASSERT_EQ(again.Draw(), SVR_OK);
    EXPECT_EQ(std::vector<uint8_t>(RandomBits(), RandomBits() + kRandomBits), filled);
    EXPECT_EQ(scene.View(), again.View());
}
