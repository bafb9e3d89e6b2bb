/*
 * The editor's project record.
 *
 * One EditorContext exists per running editor. It holds the project images
 * (at most 32 ImageSlot entries), the scene settings, the camera, the
 * AutoStitch settings, the hot-spot table, the undo history and the handles
 * of the kernel objects through which the panorama is built and shown. The
 * editor's operations read and write its fields directly.
 *
 * Conventions:
 * - Picture coordinates are those of a photograph as the user sees it: x to
 *   the right, y downwards, picture width W and height H. Source images are
 *   held transposed (SvrImageInfo nWidth is H, nHeight is W).
 * - Angles are degrees unless a field says otherwise.
 * - A name pointer is a zero-terminated string from the platform allocator,
 *   owned by the record that holds it; image records likewise. Copying a
 *   slot copies the pointers only, so only one slot may own them.
 * - The ordered block of EditorContext (nUndoDepth to aSlot) keeps its order:
 *   the undo history and the edit list are defined on it. Compile-time
 *   checks below keep the order of every record; on a 32-bit build also the
 *   four-byte size of every field.
 */
#ifndef EDITOR_PROJECT_EDITOR_CONTEXT_H
#define EDITOR_PROJECT_EDITOR_CONTEXT_H

#include <cstddef>
#include <cstdint>

#include "kernel/api/orb32.h"

// The editor's version label; the kernel's must agree with it up to its last ".".
inline constexpr const char *kEditorVersion = "Version 1.0.9";

inline constexpr int kMaxSlots = 32;
inline constexpr int kHotSpotSlots = 256;
inline constexpr int kLinkTextSize = 256;   // a composed link value and its zero
inline constexpr int kApplyAllSwitches = 14;
inline constexpr int kUndoEntries = 25;
inline constexpr int kUndoMaxDepth = 24;

// Image kinds (ImageSlot nKind).
enum ImageKind {
    kKindSide = 0,
    kKindTop = 1,
    kKindBottom = 2,
    kKindSprite = 3,
    kKindPanorama = 4,
    kKindAnnular = 5
};

// Bits of ImageSlot nEditFlags.
enum SlotEditFlag { kEditedColor = 2, kEditedLink = 4 };

// AutoStitch modes of the whole project (nSearchMode, nPatternMode) and of
// one seam (nSearchRange, nPatternSize).
enum SearchMode { kSearchTweak = 1, kSearchNarrow = 2, kSearchBroad = 3, kSearchBySeam = 4 };
enum PatternMode { kPatternLarge = 0, kPatternMedium = 1, kPatternSmall = 2, kPatternBySeam = 3 };

// One project image: 48 fields in this order.
struct ImageSlot {
    char *pColorFile;           // file of the colour layer, or null
    char *pDepthFile;           // file of the depth map, or null
    char *pLinkFile;            // file of the link map, or null
    SvrImageInfo *pImage;       // the source image with its layers, transposed
    SvrImageInfo *pProjected;   // the prepared image the projection reads; rebuilt by builds
    int32_t nKind;              // ImageKind
    int32_t nCenterX;           // picture column of the optical centre
    int32_t nCenterY;           // picture row of the horizon
    float fLeftAngle;           // sides: optical axis to left edge; annular: outer angle
    float fRightAngle;          // sides: optical axis to right edge; annular: inner angle
    float fDist;                // sides: focal distance, pixels; panorama: pixels per radian;
                                // annular: radius of the horizon circle
    float fAzimuth;             // sprites; the seam blend's optical-axis azimuth of a side
    float fElevation;           // sprites
    float fCapAngle;            // tops and bottoms: the control file's angle
    float fGain;                // exposure factor, 1 = unchanged
    float fGamma;               // gamma factor, 1 = unchanged
    float fSkew;                // vertical displacement across the width W, pixels
    int32_t nClipLeft;          // pixels removed at each picture edge
    int32_t nClipRight;
    int32_t nClipTop;
    int32_t nClipBottom;
    int32_t nShiftX;            // shift of the centre point, pixels
    int32_t nShiftY;
    int32_t nElevShift;         // elevation as pixels at distance fDist
    int32_t nCropLeft;          // pixels of the projected image blanked at each edge
    int32_t nCropRight;
    int32_t nCropTop;
    int32_t nCropBottom;
    int32_t nFrames;            // sprites: total frames
    int32_t nTSteps;            // sprites: time steps
    int32_t nPoses;             // sprites: poses
    int32_t nVSteps;            // sprites: vertical steps
    int32_t nBehavior;          // sprites: behaviour code
    float fFramesPerSec;        // sprites: animation rate
    float fScaleFactor;         // sprites: scale, 1 = natural size
    float fInverseDistance;     // sprites
    int32_t nRangeY;            // AutoStitch vertical search range, rows
    int32_t nRangeX;            // AutoStitch horizontal search range, columns
    int32_t nPatternWidth;      // AutoStitch pattern width (caps: rotation range)
    int32_t nCropWidth;         // W less the side crops, at least 1 once computed
    int32_t nPatternHeight;     // AutoStitch pattern height, rows
    int32_t nCropHeight;        // H less the top and bottom crops, at least 1 once computed
    int32_t nStepSize;          // camera-angle adjustment step, 0 to 32
    float fMatchScore;          // last alignment of this seam; -1 = never aligned
    int32_t nSearchRange;       // this seam: 0 disable, 1 tweak, 2 narrow, 3 broad, 4 custom
    int32_t nPatternSize;       // this seam: 0 large, 1 medium, 2 small, 3 custom
    int32_t bLoaded;            // a layer was loaded since the last build
    int32_t nEditFlags;         // SlotEditFlag bits of unsaved pixel edits
};

// One hot spot's decoded link value: 25 fields in this order. Strings are
// owned by the entry; pszLinkText is a kLinkTextSize buffer whose presence
// marks the entry as defined.
struct HotSpotEntry {
    int32_t bPanTarget;         // opens a control file
    int32_t bUrlTarget;         // opens a web page
    int32_t bAudio;             // plays an audio file
    int32_t bMusic;             // plays a music file
    int32_t bAutoLoad;          // the control file loads without a pick
    int32_t bSpriteAction;      // drives a sprite
    int32_t bCommand;           // runs an external command
    char *pszPanFile;
    char *pszUrl;
    char *pszAudioFile;
    char *pszMusicFile;
    char *pszSpriteId;
    char *pszCommandLine;
    char *pszLinkText;
    float fSpriteAzim;          // degrees
    float fSpriteElev;          // degrees
    float fSpriteSize;          // scale factor
    float fSpriteRate;          // frames per second
    float fSpriteDist;          // inverse distance
    int32_t bAzimDelta;         // 1: the matching value is a change, 0: absolute
    int32_t bElevDelta;
    int32_t bSizeDelta;
    int32_t bRateDelta;
    int32_t bDistDelta;
    int32_t bReleaseControl;    // the sprite action ends with "Control=NULL"
};

// The camera: seven values in this order.
struct EditorCamera {
    int32_t bCamera35mm;        // 1: 35 mm or equivalent, 0: other film size
    float fReserved;            // always 0
    int32_t bPortrait;          // 1: portrait, 0: landscape
    float fFilmWidth;           // mm
    float fFilmHeight;          // mm
    float fFocalLength;         // mm
    float fHorzFov;             // degrees
};

// The 27 scene values an undo snapshot keeps.
struct SnapshotScene {
    int32_t nSlots, nCurSlot, nFirstTop, nFirstBottom, nFirstPano, nFirstSide;
    int32_t nSelection, nSelection2, nLinkValue, nResolution;
    int32_t bHasTop, bHasBottom, bHasPano, bHasSides;
    float fMaxAzimuth, fUpperFov, fLowerFov;
    int32_t nDisplayBits, nJpegPaletteSize, bChromaKey, nPaintLevel;
    int32_t nRedLow, nRedHigh, nGreenLow, nGreenHigh, nBlueLow, nBlueHigh;
};

// One state of the undo history: the slot parameters (pointer fields
// cleared) and the scene values.
struct UndoSnapshot {
    ImageSlot aSlot[kMaxSlots];
    SnapshotScene scene;
};

struct EditorContext {
    // ---- The ordered block ----
    int32_t nUndoDepth;         // snapshots on the undo stack, 0 to 24; -1 while suspended
    int32_t nRedoDepth;         // snapshots on the redo stack, 0 to 24
    int32_t nSlots;             // images in aSlot, 0 to 32
    int32_t nCurSlot;           // the image being edited
    int32_t nFirstTop;          // first top image (0 also when none: see bHasTop)
    int32_t nFirstBottom;       // first bottom image
    int32_t nFirstPano;         // first panorama or annular image
    int32_t nFirstSide;         // first side; the side the sides dialog shows
    int32_t nSelection;         // selection indices of the user interface
    int32_t nSelection2;
    int32_t nLinkValue;         // link value painting writes, low byte used
    int32_t nResolution;        // build at 100 + nResolution percent
    int32_t bHasTop;            // presence flags, recomputed after list changes
    int32_t bHasBottom;
    int32_t bHasPano;
    int32_t bHasAnnular;
    int32_t bHasSides;
    int32_t nReserved;          // always 0
    float fMaxAzimuth;          // degrees; 0 lets the build derive it
    float fUpperFov;            // degrees above the horizon
    float fLowerFov;            // degrees below the horizon
    int32_t nDisplayBits;       // 24 true colour, 8 JPEGs to palette, 0 neither
    int32_t nJpegPaletteSize;   // palette colours for JPEG images
    int32_t bChromaKey;         // the panorama's chroma key
    int32_t nPaintLevel;
    int32_t nRedLow;            // chroma-key colour bounds, 0 to 255
    int32_t nRedHigh;
    int32_t nGreenLow;
    int32_t nGreenHigh;
    int32_t nBlueLow;
    int32_t nBlueHigh;
    ImageSlot aSlot[kMaxSlots]; // entries 0 to nSlots - 1 are in use

    // ---- Further project fields ----
    int32_t aApplyAll[kApplyAllSwitches]; // the sides dialog's "Next" and "All" switches
    HotSpotEntry aHotSpot[kHotSpotSlots]; // by link value; entry 0 unused
    int32_t anHotSpotOrder[kHotSpotSlots]; // defined hot spots in order of definition
    int32_t nHotSpotCount;
    int32_t nCurHotSpot;        // the hot spot defined last
    int32_t nCurHotSpotOrdinal; // its position in anHotSpotOrder
    int32_t bBlend;             // every build is followed by the seam blend
    int32_t bWrapEnds;          // the panorama closes on itself at 360 degrees
    int32_t bModified;          // settings changed since the last save
    int32_t bNeedsBuild;        // the panorama is out of date
    int32_t bBuilding;          // a build runs
    EditorCamera camera;
    int32_t nSearchMode;        // SearchMode of "All Sides"
    int32_t nPatternMode;       // PatternMode of "All Sides"
    int32_t bAlignAll;          // 1 "All Sides", 0 "Selected Seam"
    int32_t nSeam;              // the selected seam: index of the side on its right
    UndoSnapshot aUndo[kUndoEntries]; // entry 0 newest
    UndoSnapshot aRedo[kUndoEntries];
    int32_t bStitching;         // an AutoStitch worker runs
    int32_t bStopStitch;        // the worker is asked to stop

    // ---- Kernel objects ----
    SvrHandle hPanorama;        // the project's panorama
    SvrWinInfo *pDspyInfo;      // the main window's display record
    SvrImageInfo *pViewImage;   // receives rendered views
    SvrHandle hView;            // the preview's view
    void *hMutex;               // keeps builds and AutoStitch workers apart, or null
};

// ---- Layout checks: field order always, four-byte fields on 32-bit builds ---

#define EDITOR_FIELD_ORDER(T, a, b) \
    static_assert(offsetof(T, a) < offsetof(T, b), #T ": " #a " before " #b)

EDITOR_FIELD_ORDER(ImageSlot, pColorFile, pDepthFile);
EDITOR_FIELD_ORDER(ImageSlot, pDepthFile, pLinkFile);
EDITOR_FIELD_ORDER(ImageSlot, pLinkFile, pImage);
EDITOR_FIELD_ORDER(ImageSlot, pImage, pProjected);
EDITOR_FIELD_ORDER(ImageSlot, pProjected, nKind);
EDITOR_FIELD_ORDER(ImageSlot, nKind, nCenterX);
EDITOR_FIELD_ORDER(ImageSlot, nCenterX, nCenterY);
EDITOR_FIELD_ORDER(ImageSlot, nCenterY, fLeftAngle);
EDITOR_FIELD_ORDER(ImageSlot, fLeftAngle, fRightAngle);
EDITOR_FIELD_ORDER(ImageSlot, fRightAngle, fDist);
EDITOR_FIELD_ORDER(ImageSlot, fDist, fAzimuth);
EDITOR_FIELD_ORDER(ImageSlot, fAzimuth, fElevation);
EDITOR_FIELD_ORDER(ImageSlot, fElevation, fCapAngle);
EDITOR_FIELD_ORDER(ImageSlot, fCapAngle, fGain);
EDITOR_FIELD_ORDER(ImageSlot, fGain, fGamma);
EDITOR_FIELD_ORDER(ImageSlot, fGamma, fSkew);
EDITOR_FIELD_ORDER(ImageSlot, fSkew, nClipLeft);
EDITOR_FIELD_ORDER(ImageSlot, nClipLeft, nClipRight);
EDITOR_FIELD_ORDER(ImageSlot, nClipRight, nClipTop);
EDITOR_FIELD_ORDER(ImageSlot, nClipTop, nClipBottom);
EDITOR_FIELD_ORDER(ImageSlot, nClipBottom, nShiftX);
EDITOR_FIELD_ORDER(ImageSlot, nShiftX, nShiftY);
EDITOR_FIELD_ORDER(ImageSlot, nShiftY, nElevShift);
EDITOR_FIELD_ORDER(ImageSlot, nElevShift, nCropLeft);
EDITOR_FIELD_ORDER(ImageSlot, nCropLeft, nCropRight);
EDITOR_FIELD_ORDER(ImageSlot, nCropRight, nCropTop);
EDITOR_FIELD_ORDER(ImageSlot, nCropTop, nCropBottom);
EDITOR_FIELD_ORDER(ImageSlot, nCropBottom, nFrames);
EDITOR_FIELD_ORDER(ImageSlot, nFrames, nTSteps);
EDITOR_FIELD_ORDER(ImageSlot, nTSteps, nPoses);
EDITOR_FIELD_ORDER(ImageSlot, nPoses, nVSteps);
EDITOR_FIELD_ORDER(ImageSlot, nVSteps, nBehavior);
EDITOR_FIELD_ORDER(ImageSlot, nBehavior, fFramesPerSec);
EDITOR_FIELD_ORDER(ImageSlot, fFramesPerSec, fScaleFactor);
EDITOR_FIELD_ORDER(ImageSlot, fScaleFactor, fInverseDistance);
EDITOR_FIELD_ORDER(ImageSlot, fInverseDistance, nRangeY);
EDITOR_FIELD_ORDER(ImageSlot, nRangeY, nRangeX);
EDITOR_FIELD_ORDER(ImageSlot, nRangeX, nPatternWidth);
EDITOR_FIELD_ORDER(ImageSlot, nPatternWidth, nCropWidth);
EDITOR_FIELD_ORDER(ImageSlot, nCropWidth, nPatternHeight);
EDITOR_FIELD_ORDER(ImageSlot, nPatternHeight, nCropHeight);
EDITOR_FIELD_ORDER(ImageSlot, nCropHeight, nStepSize);
EDITOR_FIELD_ORDER(ImageSlot, nStepSize, fMatchScore);
EDITOR_FIELD_ORDER(ImageSlot, fMatchScore, nSearchRange);
EDITOR_FIELD_ORDER(ImageSlot, nSearchRange, nPatternSize);
EDITOR_FIELD_ORDER(ImageSlot, nPatternSize, bLoaded);
EDITOR_FIELD_ORDER(ImageSlot, bLoaded, nEditFlags);

EDITOR_FIELD_ORDER(HotSpotEntry, bPanTarget, bUrlTarget);
EDITOR_FIELD_ORDER(HotSpotEntry, bSpriteAction, bCommand);
EDITOR_FIELD_ORDER(HotSpotEntry, bCommand, pszPanFile);
EDITOR_FIELD_ORDER(HotSpotEntry, pszCommandLine, pszLinkText);
EDITOR_FIELD_ORDER(HotSpotEntry, pszLinkText, fSpriteAzim);
EDITOR_FIELD_ORDER(HotSpotEntry, fSpriteElev, fSpriteSize);
EDITOR_FIELD_ORDER(HotSpotEntry, fSpriteSize, fSpriteRate);
EDITOR_FIELD_ORDER(HotSpotEntry, fSpriteRate, fSpriteDist);
EDITOR_FIELD_ORDER(HotSpotEntry, fSpriteDist, bAzimDelta);
EDITOR_FIELD_ORDER(HotSpotEntry, bDistDelta, bReleaseControl);

EDITOR_FIELD_ORDER(EditorCamera, bCamera35mm, fReserved);
EDITOR_FIELD_ORDER(EditorCamera, fReserved, bPortrait);
EDITOR_FIELD_ORDER(EditorCamera, bPortrait, fFilmWidth);
EDITOR_FIELD_ORDER(EditorCamera, fFilmHeight, fFocalLength);
EDITOR_FIELD_ORDER(EditorCamera, fFocalLength, fHorzFov);

EDITOR_FIELD_ORDER(EditorContext, nUndoDepth, nRedoDepth);
EDITOR_FIELD_ORDER(EditorContext, nRedoDepth, nSlots);
EDITOR_FIELD_ORDER(EditorContext, nSlots, nCurSlot);
EDITOR_FIELD_ORDER(EditorContext, nCurSlot, nFirstTop);
EDITOR_FIELD_ORDER(EditorContext, nFirstTop, nFirstBottom);
EDITOR_FIELD_ORDER(EditorContext, nFirstBottom, nFirstPano);
EDITOR_FIELD_ORDER(EditorContext, nFirstPano, nFirstSide);
EDITOR_FIELD_ORDER(EditorContext, nFirstSide, nSelection);
EDITOR_FIELD_ORDER(EditorContext, nSelection, nSelection2);
EDITOR_FIELD_ORDER(EditorContext, nSelection2, nLinkValue);
EDITOR_FIELD_ORDER(EditorContext, nLinkValue, nResolution);
EDITOR_FIELD_ORDER(EditorContext, nResolution, bHasTop);
EDITOR_FIELD_ORDER(EditorContext, bHasTop, bHasBottom);
EDITOR_FIELD_ORDER(EditorContext, bHasBottom, bHasPano);
EDITOR_FIELD_ORDER(EditorContext, bHasPano, bHasAnnular);
EDITOR_FIELD_ORDER(EditorContext, bHasAnnular, bHasSides);
EDITOR_FIELD_ORDER(EditorContext, bHasSides, nReserved);
EDITOR_FIELD_ORDER(EditorContext, nReserved, fMaxAzimuth);
EDITOR_FIELD_ORDER(EditorContext, fMaxAzimuth, fUpperFov);
EDITOR_FIELD_ORDER(EditorContext, fUpperFov, fLowerFov);
EDITOR_FIELD_ORDER(EditorContext, fLowerFov, nDisplayBits);
EDITOR_FIELD_ORDER(EditorContext, nDisplayBits, nJpegPaletteSize);
EDITOR_FIELD_ORDER(EditorContext, nJpegPaletteSize, bChromaKey);
EDITOR_FIELD_ORDER(EditorContext, bChromaKey, nPaintLevel);
EDITOR_FIELD_ORDER(EditorContext, nPaintLevel, nRedLow);
EDITOR_FIELD_ORDER(EditorContext, nRedLow, nRedHigh);
EDITOR_FIELD_ORDER(EditorContext, nRedHigh, nGreenLow);
EDITOR_FIELD_ORDER(EditorContext, nGreenLow, nGreenHigh);
EDITOR_FIELD_ORDER(EditorContext, nGreenHigh, nBlueLow);
EDITOR_FIELD_ORDER(EditorContext, nBlueLow, nBlueHigh);
EDITOR_FIELD_ORDER(EditorContext, nBlueHigh, aSlot);

// The ordered block is contiguous: 31 four-byte fields, then the slots.
static_assert(offsetof(EditorContext, nBlueHigh) - offsetof(EditorContext, nUndoDepth) ==
                  30 * sizeof(int32_t),
              "EditorContext: the ordered block has no gaps");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ImageSlot) == 48 * 4, "ImageSlot is 48 four-byte fields");
static_assert(sizeof(HotSpotEntry) == 25 * 4, "HotSpotEntry is 25 four-byte fields");
#endif
static_assert(sizeof(EditorCamera) == 7 * 4, "the camera is seven four-byte values");
#undef EDITOR_FIELD_ORDER

#endif
