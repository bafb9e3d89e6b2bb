// The button bar and the start prompt, drawn as 32-bit bitmaps into the
// main window.

#include "editor/ui/button_bar.h"

#include <cstring>

#include "platform/bitmap.h"
#include "platform/memory.h"

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// One blank column separates neighbouring characters.
constexpr int kAdvance = kGlyphWidth + 1;

struct Glyph {
    char cChar;
    uint8_t aRows[kGlyphHeight]; // bit 4 is the leftmost column
};

// The characters of the program's labels and prompt.
constexpr Glyph kFont[] = {
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'b', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'g', {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}},
    {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'j', {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'q', {0x00, 0x00, 0x0F, 0x11, 0x0F, 0x01, 0x01}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
    {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}},
    {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'y', {0x00, 0x11, 0x11, 0x0F, 0x01, 0x11, 0x0E}},
    {'z', {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
};

// The match is case-sensitive, and the font has just the capitals B, D, E and S and no digits. A
// label using another character shows a gap there until its glyph is added to kFont.
const Glyph *GlyphOf(char c)
{
    for (const Glyph &glyph : kFont) {
        if (glyph.cChar == c)
            return &glyph;
    }
    return nullptr; // drawn as a blank
}

// A 32-bit picture, top row first while it is painted, handed to the
// platform bottom row first.
struct Canvas {
    // The pixels belong to the canvas from OpenCanvas until DrawCanvas frees them. There is no
    // destructor, so every canvas opened successfully must end in DrawCanvas, and an open one must
    // not be opened again.
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    uint32_t *pPixels = nullptr;
};

// Fails for an empty size as well as for lack of memory, leaving pPixels null, so the caller can
// simply return without releasing anything.
bool OpenCanvas(Canvas *canvas, int32_t width, int32_t height, uint32_t fill)
{
    if (width < 1 || height < 1)
        return false;
    canvas->pPixels = static_cast<uint32_t *>(
        PlatMallocArray(static_cast<size_t>(width) * height, sizeof(uint32_t)));
    if (canvas->pPixels == nullptr)
        return false;
    canvas->nWidth = width;
    canvas->nHeight = height;
    for (int32_t i = 0; i < width * height; ++i)
        canvas->pPixels[i] = fill;
    return true;
}

// Points outside the canvas are dropped, which lets PutText start left of the edge or run past the
// right one.
void Put(Canvas *canvas, int32_t x, int32_t y, uint32_t color)
{
    if (x >= 0 && y >= 0 && x < canvas->nWidth && y < canvas->nHeight)
        canvas->pPixels[static_cast<size_t>(y) * canvas->nWidth + x] = color;
}

int32_t TextWidth(const char *text)
{
    auto length = static_cast<int32_t>(std::strlen(text));
    // The last character needs no gap after it: "Blend" takes 5 * 6 - 1 = 29 pixels. Empty text is
    // handled apart, as the formula would give -1.
    return length > 0 ? length * kAdvance - 1 : 0;
}

void PutText(Canvas *canvas, int32_t x, int32_t y, const char *text, uint32_t color)
{
    for (; *text != '\0'; ++text, x += kAdvance) {
        const Glyph *glyph = GlyphOf(*text);
        // The loop header still advances x, so a space or unknown character leaves an empty cell
        // of normal width.
        if (glyph == nullptr)
            continue;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                // Shifts the wanted column down to bit 0: column 0 tests bit 4, column 4 tests bit
                // 0.
                if ((glyph->aRows[row] >> (kGlyphWidth - 1 - column)) & 1)
                    Put(canvas, x + column, y + row, color);
            }
        }
    }
}

// Draws the canvas at (x, y) of the window, then releases it.
void DrawCanvas(PlatWindow window, int32_t x, int32_t y, Canvas *canvas)
{
    // 32-bit rows need no padding; a bitmap stores its bottom row first.
    for (int32_t top = 0, bottom = canvas->nHeight - 1; top < bottom; ++top, --bottom) {
        // Rows are swapped from the outside inwards, in place. With an odd height the middle row
        // stays: of 7 rows, 0 and 6, 1 and 5, 2 and 4 change places.
        uint32_t *a = canvas->pPixels + static_cast<size_t>(top) * canvas->nWidth;
        uint32_t *b = canvas->pPixels + static_cast<size_t>(bottom) * canvas->nWidth;
        for (int32_t i = 0; i < canvas->nWidth; ++i) {
            uint32_t keep = a[i];
            a[i] = b[i];
            b[i] = keep;
        }
    }
    PlatBitmap bitmap = {};
    bitmap.nWidth = canvas->nWidth;
    bitmap.nHeight = canvas->nHeight;
    bitmap.nBitCount = 32;
    bitmap.nStride = canvas->nWidth * 4;
    bitmap.nSize = static_cast<size_t>(bitmap.nStride) * canvas->nHeight;
    bitmap.pBits = canvas->pPixels;
    // The bitmap only borrows the canvas's pixels, so it must be drawn before they are freed.
    PlatDrawBitmap(window, x, y, &bitmap);
    PlatFree(canvas->pPixels);
    canvas->pPixels = nullptr;
}

void DrawButton(PlatWindow window, const DeskButton &button)
{
    Canvas canvas;
    if (!button.bShown) {
        // A hidden button still paints its area with the bar's background, which wipes a face
        // drawn there earlier.
        if (OpenCanvas(&canvas, button.nWidth, kButtonBarHeight, kBarBackground))
            DrawCanvas(window, button.nX, 0, &canvas);
        return;
    }
    // Disabled wins over checked, so a checked button that is disabled shows the disabled face.
    uint32_t face = !button.bEnabled ? kFaceDisabled : button.bChecked ? kFaceChecked
                                                                         : kFaceEnabled;
    if (!OpenCanvas(&canvas, button.nWidth, kButtonBarHeight, face))
        return;
    uint32_t edge = button.bEnabled ? kLabelEnabled : kLabelDisabled;
    for (int32_t x = 0; x < canvas.nWidth; ++x) {
        Put(&canvas, x, 0, edge);
        Put(&canvas, x, canvas.nHeight - 1, edge);
    }
    for (int32_t y = 0; y < canvas.nHeight; ++y) {
        Put(&canvas, 0, y, edge);
        Put(&canvas, canvas.nWidth - 1, y, edge);
    }
    // Centred in both directions. A label wider than the button gets a negative start and is cut
    // at both ends: "Exposure" is 47 wide, so in a button of 30 it starts at -8.
    PutText(&canvas, (canvas.nWidth - TextWidth(button.pszLabel)) / 2,
            (canvas.nHeight - kGlyphHeight) / 2, button.pszLabel, edge);
    DrawCanvas(window, button.nX, 0, &canvas);
}

} // namespace

// Resets each button completely, position and state included, so LayoutButtons and the setting of
// the flags must come afterwards. The table's order is the index order of aButton, which
// ToggleBlending addresses through kBtnBlend; reordering one means changing the other.
void InitButtons(DeskContext *desk)
{
    static constexpr struct {
        int nId;
        const char *pszLabel;
    } kButtonsInOrder[kButtons] = {
        {kIdStitch, "Stitch"}, {kIdExposure, "Exposure"}, {kIdBlend, "Blend"},
        {kIdScene, "Scene"},   {kIdSave, "Save"},
    };
    for (int k = 0; k < kButtons; ++k) {
        DeskButton &button = desk->aButton[k];
        button = {};
        button.nId = kButtonsInOrder[k].nId;
        button.pszLabel = kButtonsInOrder[k].pszLabel;
    }
}

void LayoutButtons(DeskContext *desk, int32_t width)
{
    for (int k = 0; k < kButtons; ++k) {
        // Multiplying before dividing spreads the rounding over the bar. For five buttons in 643
        // pixels the starts are 0, 128, 257, 385 and 514, each 128 wide; column 256 then lies
        // between two buttons and belongs to neither.
        desk->aButton[k].nX = k * width / kButtons;
        desk->aButton[k].nWidth = width / kButtons;
    }
}

void DrawButtonBar(const DeskContext *desk)
{
    for (const DeskButton &button : desk->aButton) {
        if (button.bCreated)
            DrawButton(desk->hMainWnd, button);
    }
}

// The canvas is only as large as the text, so the grey covers just that rectangle and the rest of
// the window is left alone. When the window's place cannot be read, nothing is drawn.
void DrawEmptyPrompt(const DeskContext *desk)
{
    PlatRect place = {};
    if (PlatGetWindowPlace(desk->hMainWnd, &place) != PLAT_OK)
        return;
    Canvas canvas;
    int32_t width = TextWidth(kEmptyPrompt);
    if (!OpenCanvas(&canvas, width, kGlyphHeight, 0x808080))
        return;
    PutText(&canvas, 0, 0, kEmptyPrompt, 0xFFFFFF);
    // The prompt is centred in the area below the bar, hence the bar's height is taken off here
    // and added back to the y position.
    int32_t previewHeight = place.nHeight - kButtonBarHeight;
    DrawCanvas(desk->hMainWnd, (place.nWidth - width) / 2,
               kButtonBarHeight + (previewHeight - kGlyphHeight) / 2, &canvas);
}

// Returns the index in aButton, not the nId, or -1 for a point on no visible button. The right
// edge is exclusive, so adjoining buttons never both claim a column. Disabled buttons are reported
// too; a caller that cares must look at bEnabled itself.
int ButtonAt(const DeskContext *desk, int x, int y)
{
    if (y < 0 || y >= kButtonBarHeight)
        return -1;
    for (int k = 0; k < kButtons; ++k) {
        const DeskButton &button = desk->aButton[k];
        if (button.bCreated && button.bShown && x >= button.nX && x < button.nX + button.nWidth)
            return k;
    }
    return -1;
}
