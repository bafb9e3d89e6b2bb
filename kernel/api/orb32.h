/*
 * orb32: the panorama kernel's public interface.
 *
 * The kernel reads scene (control) files and images, keeps a panorama as a
 * cylinder (type 0) or as the eight faces of an octahedron (type 1), renders
 * perspective views of it, copies them to display windows, picks hot spots and
 * composites sprites. Everything is reached through 56 exported functions with
 * C linkage; the records below are shared in memory with the editor, which
 * reads and writes their fields in place.
 *
 * Conventions shared by every export:
 * - A handle is the address of the kernel record it names. Only a null handle
 *   is detected as bad.
 * - A status code is 0, or a failure site times 256 plus a one-byte status
 *   (svr_status_code below). Each export says whether it returns the whole
 *   code or only its low byte; callers compare the low byte.
 * - Memory that crosses the boundary comes from malloc/calloc and is released
 *   with free, whichever side allocated it.
 * - No export throws, and none ends the process.
 *
 * This header is plain C and may be included from C or C++.
 */
#ifndef ORB32_H
#define ORB32_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORB32_BUILDING)
#define SVR_API __attribute__((visibility("default")))
#else
#define SVR_API
#endif

/* ---- Status values ------------------------------------------------------ */

enum SvrStatus {
    SVR_OK = 0,
    SVR_OUT_OF_MEMORY = 1,
    SVR_CONTROL_FILE = 2,       /* control file unreadable, or no colour image */
    SVR_INVALID = 6,            /* unknown panorama type; null panorama (sprites, preview) */
    SVR_NULL_HANDLE = 7,        /* the handle names no record */
    SVR_BLOCK_ORDER = 8,        /* control file: block keyword out of place */
    SVR_ANGLE_RANGE = 9,        /* control file: angle out of range */
    SVR_FORMAT = 10,            /* pixel formats differ, or palette missing */
    SVR_LINK = 11,              /* hot-spot number out of range or taken; no link text */
    SVR_FILE = 12,              /* a file cannot be opened or read */
    SVR_NO_SPRITE = 13,         /* no such sprite, or no sprite */
    SVR_RANGE = 16,             /* argument out of range */
    SVR_MISSING = 17,           /* required argument is null */
    SVR_PALETTE_MATCH = 100     /* colour could not be matched into a palette */
};

/* A composite status: failure site times 256 plus a one-byte status. */
static inline int32_t svr_status_code(int32_t site, int32_t status)
{
    return site * 256 + status;
}

/* The one-byte status of a composite code. */
static inline int32_t svr_status_byte(int32_t code)
{
    return code & 0xFF;
}

/* ---- Records ------------------------------------------------------------ */

typedef void *SvrHandle;

/* A palette entry: red, green, blue; only the low byte of each is used. */
typedef struct SvrPaletteEntry {
    uint16_t nRed;
    uint16_t nGreen;
    uint16_t nBlue;
} SvrPaletteEntry;

/* Layer kinds of an image read. */
enum SvrLayerKind { SVR_LAYER_COLOR = 0, SVR_LAYER_DEPTH = 1, SVR_LAYER_LINK = 2 };

/*
 * The one raster record. Images read from files are stored transposed (a
 * raster row is a picture column, so nWidth is the picture height); rendered
 * views are stored bottom row first. Buffers belong to the record and are
 * released by SvrImageFree; pDisplay may be the same buffer as pBits.
 */
typedef struct SvrImageInfo {
    int32_t nWidth;             /* entries in one raster row */
    int32_t nHeight;            /* raster rows */
    int32_t nBytesPerPixel;     /* 1: palette index; 4: blue, green, red, 0 */
    int32_t nStride;            /* bytes from one raster row to the next */
    int32_t nSize;              /* nStride * nHeight */
    uint8_t *pBits;             /* pixel buffer, or null */
    uint8_t *pDepth;            /* depth map, nWidth * nHeight bytes, or null */
    float fDepthOffset;         /* 0.0 whenever a depth map is read */
    float fDepthScale;          /* 1.0 whenever a depth map is read */
    int32_t nLinkWidth;         /* entries in one link-map row */
    int32_t nLinkHeight;        /* link-map rows */
    uint8_t *pLink;             /* link map, nLinkWidth * nLinkHeight bytes, or null */
    int32_t nColors;            /* palette entries in use, 0 for none */
    SvrPaletteEntry *pPalette;  /* nColors entries, or null; may be shared */
    uint8_t *pDisplay;          /* display copy, or null; may equal pBits */
    int32_t nDisplayStride;     /* nWidth rounded up to a multiple of 4 */
    int32_t bDisplayStale;      /* pBits changed since the display copy */
    int32_t nPaintLevel;        /* chroma-key settings: fields 18 to 25 */
    int32_t nChromaKey;
    int32_t nRedLow;
    int32_t nRedHigh;
    int32_t nGreenLow;
    int32_t nGreenHigh;
    int32_t nBlueLow;
    int32_t nBlueHigh;
} SvrImageInfo;

/* The octahedral face record of a type-1 panorama. Entry (r, q) of a face,
 * 0 <= q <= r < nFaceRows, is stored at r * (r + 1) / 2 + q. */
typedef struct SvrOctaInfo {
    int32_t nFaceRows;
    int32_t nFaceEntries;
    uint8_t *apColorFace[8];
    int32_t bDepthFaces;
    uint8_t *apDepthFace[8];
    int32_t anReserved[5];
} SvrOctaInfo;

/* One sprite; owned by its panorama. Fields marked "animation" are zero when
 * read from a control file and belong to the preview's sprite animation. */
typedef struct SvrSpriteInfo {
    int32_t nFrames;            /* total animation frames, at least 1 */
    int32_t nTSteps;            /* time steps of a three-factor geometry, else 0 */
    int32_t nPoses;             /* poses; at least 1 */
    int32_t nVSteps;            /* vertical steps of a two- or three-factor geometry, else 0 */
    int32_t nCurFrame;          /* current frame */
    int32_t nBehavior;          /* behaviour number */
    int32_t bVideo;             /* 1 for a video placeholder */
    int32_t nVideoRewind;       /* "VideoRewind=" value */
    char *pszFile;              /* copy of the file name, owned by the record */
    float fRate;                /* frames per second */
    float fAzim;                /* azimuth, degrees */
    float fElevNeg;             /* elevation, stored negated */
    float fSize;                /* scale factor, above 0 */
    int32_t nFirstFrame;        /* animation: first frame of the cycle */
    float fDist;                /* distance ("Dist="), the sprite's depth */
    int32_t nStartTime;         /* animation: start time in ms, 0 restarts */
    int32_t nScreenX;           /* animation: current screen position */
    int32_t nScreenY;
    int32_t nPrevScreenX;       /* animation: previous screen position */
    int32_t nPrevScreenY;
    int32_t nPrevFrame;         /* animation: previous frame index */
    int32_t anAnimSpare[3];     /* animation: unused, zero */
    SvrImageInfo *pSpriteImage; /* all frames; owned by the record */
} SvrSpriteInfo;

#define SVR_MAX_SPRITES 16
#define SVR_LINK_SLOTS 256

/* The panorama record, one per panorama; owned by the kernel from
 * SvrCreatePanorama to SvrDestroyPanorama. */
typedef struct SvrPanoramaInfo {
    SvrImageInfo *pColor;       /* colour image; its depth and link maps are the layers */
    SvrImageInfo *pTop;         /* top cap, or null */
    SvrImageInfo *pBottom;      /* bottom cap, or null */
    int32_t nSprites;           /* sprite slots in use, 0 to 16 */
    SvrSpriteInfo *apSprite[SVR_MAX_SPRITES];
    int32_t nMinSideRows;       /* smallest side picture height projected */
    SvrOctaInfo *pOcta;         /* face record, exactly for type 1 */
    int32_t nPanoBytesPerPixel; /* bytes per pixel of the source images (1 or 4) */
    int32_t nSharedColors;      /* entries in the shared palette */
    SvrPaletteEntry *pSharedPalette; /* shared palette, or null; may be an image's pPalette */
    float fMaxAngle;            /* horizontal extent, 0 for a full 360 */
    float fFirstSideAngle;      /* angular width of the first side */
    float fTopAngle;            /* top cap "angle=" value */
    float fBottomAngle;         /* bottom cap "angle=" value */
    float fUpperFov;            /* field of view above the horizon */
    float fLowerFov;            /* field of view below the horizon */
    char *apszLink[SVR_LINK_SLOTS]; /* link texts by hot-spot number; 0 unused */
    uint8_t nLastLink;          /* hot-spot number of the last link value stored */
    uint8_t *pDepthShift;       /* stereo displacement table, or null */
    int32_t nDepthShiftScale;   /* scale the table was built for (low 8 bits) */
    int32_t bPromote24;         /* promote colour images to 24 bits */
} SvrPanoramaInfo;

/* A view: where the viewer looks. Angles in degrees. */
typedef struct SvrViewInfo {
    float fFov;                 /* horizontal field of view */
    float fAzimuth;             /* [0, 360) */
    float fElevation;           /* positive below the horizon, -89 to 89 */
    float vForward[3];          /* unit viewing direction, z down the sphere */
    float vDown[3];             /* unit vector down the image */
    float vSide[3];             /* unit vector right in the image */
    int32_t bOctahedral;        /* set by every render */
    float vOffset[3];           /* viewer offset; x is the stereo eye separation */
} SvrViewInfo;

/* A display window the kernel draws into. */
typedef struct SvrWinInfo {
    void *hInstance;            /* the kernel's module, set by SvrWinOpen */
    void *hWnd;                 /* output window */
    void *hPalette;             /* logical palette */
    void *hDC;                  /* drawing context, or null for the window's own */
    void *pBmi;                 /* 1064-byte bitmap header with colour table */
    int32_t nWidth;             /* picture area */
    int32_t nHeight;
    int32_t nDisplayBits;       /* 8, 16, 24 or 32 */
    int16_t xDest;              /* left edge of the picture in the window */
    int16_t yDest;              /* top edge of the picture in the window */
    int32_t *pIndexMap;         /* 256 window palette indices */
    int32_t nColors;            /* palette colours of the display, 0 for true colour */
} SvrWinInfo;

/* A 3-D object record (a frame only: nothing is drawn). */
typedef struct SvrObjectInfo {
    int32_t nObjectId;          /* serial number, from 0 */
    int32_t aPosition[3];       /* position, stored as given */
    int32_t anScale[3];         /* scale per axis */
    float afOrient[3];          /* orientation angles */
    uint32_t nDirectionMode;    /* bit pattern of 1.0f at creation */
    float fDirAzimuth;          /* 0 to 360 */
    float fDirElevation;        /* -90 to 90 */
    void *pModel;               /* model buffer, or null */
    int32_t nReserved;
} SvrObjectInfo;

/* ---- Layout checks: field order always, quoted sizes on 32-bit builds --- */

#ifdef __cplusplus
#define SVR_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define SVR_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#define SVR_FIELD_ORDER(T, a, b) \
    SVR_STATIC_ASSERT(offsetof(T, a) < offsetof(T, b), #T ": " #a " before " #b)

SVR_FIELD_ORDER(SvrImageInfo, nWidth, nHeight);
SVR_FIELD_ORDER(SvrImageInfo, nSize, pBits);
SVR_FIELD_ORDER(SvrImageInfo, pBits, pDepth);
SVR_FIELD_ORDER(SvrImageInfo, fDepthScale, nLinkWidth);
SVR_FIELD_ORDER(SvrImageInfo, pLink, nColors);
SVR_FIELD_ORDER(SvrImageInfo, pPalette, pDisplay);
SVR_FIELD_ORDER(SvrImageInfo, bDisplayStale, nPaintLevel);
SVR_FIELD_ORDER(SvrImageInfo, nBlueLow, nBlueHigh);
SVR_FIELD_ORDER(SvrOctaInfo, nFaceEntries, apColorFace);
SVR_FIELD_ORDER(SvrOctaInfo, apColorFace, bDepthFaces);
SVR_FIELD_ORDER(SvrOctaInfo, apDepthFace, anReserved);
SVR_FIELD_ORDER(SvrSpriteInfo, nVideoRewind, pszFile);
SVR_FIELD_ORDER(SvrSpriteInfo, pszFile, fRate);
SVR_FIELD_ORDER(SvrSpriteInfo, fSize, nFirstFrame);
SVR_FIELD_ORDER(SvrSpriteInfo, fDist, nStartTime);
SVR_FIELD_ORDER(SvrSpriteInfo, anAnimSpare, pSpriteImage);
SVR_FIELD_ORDER(SvrPanoramaInfo, nSprites, apSprite);
SVR_FIELD_ORDER(SvrPanoramaInfo, apSprite, nMinSideRows);
SVR_FIELD_ORDER(SvrPanoramaInfo, nMinSideRows, pOcta);
SVR_FIELD_ORDER(SvrPanoramaInfo, pSharedPalette, fMaxAngle);
SVR_FIELD_ORDER(SvrPanoramaInfo, fLowerFov, apszLink);
SVR_FIELD_ORDER(SvrPanoramaInfo, apszLink, nLastLink);
SVR_FIELD_ORDER(SvrPanoramaInfo, nLastLink, pDepthShift);
SVR_FIELD_ORDER(SvrPanoramaInfo, nDepthShiftScale, bPromote24);
SVR_FIELD_ORDER(SvrViewInfo, fElevation, vForward);
SVR_FIELD_ORDER(SvrViewInfo, vSide, bOctahedral);
SVR_FIELD_ORDER(SvrViewInfo, bOctahedral, vOffset);
SVR_FIELD_ORDER(SvrWinInfo, pBmi, nWidth);
SVR_FIELD_ORDER(SvrWinInfo, nDisplayBits, xDest);
SVR_FIELD_ORDER(SvrWinInfo, yDest, pIndexMap);
SVR_FIELD_ORDER(SvrWinInfo, pIndexMap, nColors);
SVR_FIELD_ORDER(SvrObjectInfo, fDirElevation, pModel);
SVR_FIELD_ORDER(SvrObjectInfo, pModel, nReserved);
SVR_STATIC_ASSERT(sizeof(SvrPaletteEntry) == 6, "palette entry is 6 bytes");
SVR_STATIC_ASSERT(sizeof(SvrViewInfo) == 64, "view record is 64 bytes");
#if UINTPTR_MAX == 0xFFFFFFFFu
SVR_STATIC_ASSERT(sizeof(SvrImageInfo) == 100, "image record is 100 bytes");
SVR_STATIC_ASSERT(sizeof(SvrWinInfo) == 44, "window record is 44 bytes");
SVR_STATIC_ASSERT(sizeof(SvrObjectInfo) == 60, "object record is 60 bytes");
SVR_STATIC_ASSERT(sizeof(SvrOctaInfo) == 96, "face record is 96 bytes");
SVR_STATIC_ASSERT(sizeof(SvrSpriteInfo) == 100, "sprite record is 100 bytes");
#endif
#undef SVR_FIELD_ORDER

/* ---- Panorama life and the calling frame -------------------------------- */

/* Turns a handle into its record: stores the handle unchanged in *record and
 * returns 0. Never fails. _SvrHandleToObject is the same function. */
SVR_API int _SvrHandleToPanorama(SvrHandle handle, void **record);
SVR_API int _SvrHandleToObject(SvrHandle handle, void **record);

/* Creates an empty panorama of type 0 (cylinder) or 1 (octahedron, with its
 * face record) and stores its handle in *handle. Returns the whole code:
 * 1 out of memory (handle untouched if the record itself failed, else null),
 * 6 unknown type (handle null). */
SVR_API int SvrCreatePanorama(SvrHandle *handle, int type);

/* Releases the panorama and everything it owns. 7 for a null handle. */
SVR_API int SvrDestroyPanorama(SvrHandle panorama);

/* Does nothing; returns 0. */
SVR_API int SvrEditPanorama(SvrHandle panorama);

/* Writes four version numbers into version[0..3]; returns version. */
SVR_API int32_t *SvrVersion(int32_t *version);

/* Copies "Version 1.0.6" with its terminating zero into buffer (room for 14
 * bytes); returns 14. */
SVR_API int SvrLabelVersion(char *buffer);

/* Called after a failed fopen: warns "Failed to open file[path]" and returns
 * null. The editor exports its own; the kernel's calls reach this one. */
SVR_API FILE *OrbOpenFile(const char *path, const char *mode);

/* ---- Control files ------------------------------------------------------ */

/* Reads a control file into the panorama. The extension of path is lowered
 * in place. Returns the low byte of the status. */
SVR_API int SvrReadControlFile(SvrHandle panorama, char *path);

/* ---- Images ------------------------------------------------------------- */

/* Makes *image (allocated when null) an empty record of the window's size:
 * 1 byte per pixel when window->nColors > 0, else 4; no pixel buffer yet.
 * Returns the whole code: 972817 null window, 973057 out of memory. */
SVR_API int SvrCreateImage(const SvrWinInfo *window, SvrImageInfo **image);

/* Resizes the record to width x height (2 to 16384), dropping its pixels,
 * display copy and depth map. 17 null record, 16 size out of range. */
SVR_API int SvrImageSize(SvrImageInfo *image, int width, int height);

/* Releases the record's buffers and clears it; the record itself stays.
 * Returns the whole code: 588817 for a null record. */
SVR_API int SvrImageFree(SvrImageInfo *image);

/* Sets the panorama's promote-to-24-bits flag. */
SVR_API int SvrPromote24(SvrHandle panorama, int flag);

/* ---- Image files -------------------------------------------------------- */

/* Reads one layer (SvrLayerKind) of image from the file at path, the reader
 * chosen by the name's extension. Returns the whole code. */
SVR_API int _SvrImageRead(const char *path, int reserved, SvrImageInfo *image, int layer,
                          int displayBits, int paletteSize);

/* As _SvrImageRead, also giving the file's frame count and frame rate. */
SVR_API int _SvrSpriteRead(const char *path, int reserved, SvrImageInfo *image, int layer,
                           int displayBits, int paletteSize, int *frames, float *rate);

/* ---- Palettes ----------------------------------------------------------- */

/* Copies the shared palette (room for 256 entries) and its size. */
SVR_API int SvrGetPalette(SvrHandle panorama, int *count, SvrPaletteEntry *entries);

/* Converts the panorama's 8-bit pixel data to the window's palette. */
SVR_API int SvrSetColors(SvrHandle panorama, SvrWinInfo *window);

/* ---- Display windows ---------------------------------------------------- */

SVR_API int SvrWinOpen(SvrWinInfo *window, int width, int height, int colors,
                       const SvrPaletteEntry *entries);
SVR_API int SvrWinClose(SvrWinInfo *window);
SVR_API int SvrWinCopy(SvrWinInfo *window, SvrImageInfo *image);
SVR_API int SvrWinCursor(SvrWinInfo *window, int shape);
SVR_API int SvrWinPalette(SvrWinInfo *window, int count, const SvrPaletteEntry *entries);
SVR_API int SvrWinResize(SvrWinInfo *window, int width, int height);

/* ---- Views -------------------------------------------------------------- */

/* A view handle is the address of its SvrViewInfo. Unless said otherwise a
 * null view gives 7. Navigation keeps the field of view within 15 to 100 and
 * the elevation within -89 to 89; an octahedral view's frame turns with its
 * angles. */

/* Allocates a zeroed view (field of view 0) into *view; home or aim it
 * before rendering. 1 out of memory (handle untouched), 17 for no view. */
SVR_API int SvrCreateView(SvrHandle *view);
/* Clears and releases the view. */
SVR_API int SvrDestroyView(SvrHandle view);
/* Field of view 60, azimuth and elevation 0, home frame; bOctahedral and
 * vOffset stay. A null view is ignored (0). */
SVR_API int SvrViewHome(SvrHandle view);
/* Removes an octahedral view's roll; the elevation becomes 0. */
SVR_API int SvrViewLevel(SvrHandle view);
/* Turns right by degrees (left when negative); the azimuth is wrapped once
 * each way into [0, 360). */
SVR_API int SvrViewRightLeft(SvrHandle view, float degrees);
/* Tilts up by degrees (down when negative): the elevation falls. */
SVR_API int SvrViewUpDown(SvrHandle view, float degrees);
/* Rolls an octahedral view's frame; a cylindrical view is unchanged. */
SVR_API int SvrViewTwist(SvrHandle view, float degrees);
/* Field of view times 1 + factor (factor > 0), else divided by 1 - factor. */
SVR_API int SvrViewInOut(SvrHandle view, float factor);
/* Sets the field of view, clamped to 15 ... 100. */
SVR_API int SvrViewSetFOV(SvrHandle view, float degrees);
/* Copies offset[0..2] into vOffset. 17, with no effect, for a null view or
 * offset. */
SVR_API int SvrViewOffset(SvrHandle view, const float *offset);
/* out[0..3] = azimuth, elevation, twist, field of view: an octahedral view's
 * derived from its frame, a cylindrical view's twist 0. 17 for no out. */
SVR_API int SvrGetViewAngles(SvrHandle view, float *out);
/* Makes target (which may be view) look at window point (x, y) of view,
 * with view's field of view, model flag and offset; refreshes an octahedral
 * view's own angle fields from its frame. 17 for no window. */
SVR_API int SvrViewFromXY(SvrHandle view, const SvrWinInfo *window, int x, int y,
                          SvrHandle target);
/* Window point at which direction (azimuth, elevation) is drawn, and the
 * direction relative to the view's; (-10000, -10000) when it lies more than
 * 90 whole degrees to the side. Points beyond the int range saturate. 7 for
 * a null view, 17 for a null window or result pointer. */
SVR_API int SvrXYFromAEView(int *x, int *y, float *dAzimuth, float *dElevation,
                            float azimuth, float elevation, SvrHandle view,
                            const SvrWinInfo *window);

/* ---- Rendering ---------------------------------------------------------- */

/* Render flags of SvrProjectImage. */
enum SvrRenderFlag {
    SVR_RENDER_ANTIALIAS = 1,
    SVR_RENDER_BLEND = 2,
    SVR_RENDER_STEREO = 4
};

/* Renders what view sees of panorama into image; returns the low byte. */
SVR_API int SvrProjectImage(SvrHandle panorama, SvrHandle view, SvrImageInfo *image, int flags);

/* Writes into out (which may be a or b) the view at fraction t of the way
 * from a to b: a's whole record for t <= 0, b's for t >= 1. Angles and the
 * offset move linearly, the azimuth the shorter way round; an octahedral
 * frame (a's flag decides) moves on the sphere and stays orthonormal. 7 for
 * any null view. */
SVR_API int SvrViewInterp(SvrHandle a, SvrHandle b, SvrHandle out, float t);

/* ---- Hot spots ---------------------------------------------------------- */

SVR_API int SvrGetPickMask(SvrHandle panorama, SvrHandle view, unsigned char *number);
SVR_API int SvrGetPickInfo(SvrHandle panorama, int number, int *found, char *text);
SVR_API int SvrPreviewHot(SvrHandle panorama, int number);

/* ---- Sprites ------------------------------------------------------------ */

SVR_API int SvrHaveSprite(SvrHandle panorama);
SVR_API int SvrSelfAnimatedSprite(SvrHandle panorama);
SVR_API int SvrSpritePointer(SvrHandle panorama, int index, SvrSpriteInfo **sprite);
SVR_API int SvrImageAdd(SvrImageInfo *sprite, SvrImageInfo *target, int x, int y, float scale,
                        int unused, int depth, SvrWinInfo *window,
                        const SvrPaletteEntry *palette);

/* ---- 3-D objects -------------------------------------------------------- */

/* An object handle is the address of its SvrObjectInfo; objects are a frame
 * only, nothing is drawn. Unless said otherwise a null object gives 7 and a
 * missing value pointer 17. */

/* Creates an object (the next kernel-wide serial number, scale 1, 1, 1,
 * direction mode 1.0f). Whole code: 281857 out of memory (handle untouched,
 * no number used). */
SVR_API int SvrCreateObject(SvrHandle *object);
/* Reserves the model buffer (the file is not read). If that fails the
 * object is deleted and 281857 returned. */
SVR_API int SvrReadVRMLObject(SvrHandle object, const char *path);
/* Azimuth brought into [0, 360] by whole turns, elevation into [-90, 90] by
 * quarter turns; mode stored as given. */
SVR_API int SvrDirectionObject(SvrHandle object, float azimuth, float elevation,
                               uint32_t mode);
/* aPosition = position[0..2]. */
SVR_API int SvrPostionObject(SvrHandle object, const int32_t *position);
/* anScale = each factor truncated toward zero. */
SVR_API int SvrScaleObject(SvrHandle object, float x, float y, float z);
/* anScale = scale[0..2]. */
SVR_API int SvrScaleTypeObject(SvrHandle object, const int32_t *scale);
/* afOrient = orient[0..2] as floats. */
SVR_API int SvrOrientObject(SvrHandle object, const int32_t *orient);
/* SvrObjectFree, then releases the record; a null object is ignored (0). */
SVR_API int SvrDeleteObject(SvrHandle object);
/* The view's vOffset = position[0..2] as floats. */
SVR_API int SvrViewPosition(SvrHandle view, const int32_t *position);
/* Clears the image's first nWidth x nHeight pixels (bytes of a 1-byte image,
 * else four-byte pixels), never past nSize. 7 for a null object or view, 17
 * for no image or pixel buffer. */
SVR_API int SvrRenderObject(SvrHandle object, SvrHandle view, SvrImageInfo *image);
/* Releases the model buffer and clears the record (which stays with the
 * caller). Whole code: 588817 for a null record. */
SVR_API int SvrObjectFree(SvrObjectInfo *object);

#ifdef __cplusplus
}
#endif

#endif /* ORB32_H */
