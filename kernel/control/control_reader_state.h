/*
 * The control-file reader's state while it reads one file, and the line
 * handlers that share it. Every handler returns 0 or a composite status that
 * ends the read.
 */
#ifndef KERNEL_CONTROL_CONTROL_READER_STATE_H
#define KERNEL_CONTROL_CONTROL_READER_STATE_H

#include <string>

#include "kernel/api/orb32.h"
#include "kernel/control/control_lines.h"
#include "shared/control_text/block_nesting.h"

// Faces gathered for a type-1 panorama: four 90-degree sides, then the top
// and the bottom.
enum FaceSetIndex { kFaceTop = 4, kFaceBottom = 5, kFaceSetSize = 6 };
inline constexpr int kSideFaces = 4;

struct ControlReader {
    SvrHandle handle = nullptr;
    SvrPanoramaInfo *pano = nullptr;
    bool octahedral = false;       // type-1 panorama

    BlockNesting blocks;
    bool inLinkBlock = false;
    int layerKind = SVR_LAYER_COLOR;
    float blockWidth = 0;          // degrees of the sides read in the open block
    float lastWidth = 0;           // block width of the block closed last
    bool layerBuilt = false;
    bool colorBuilt = false;       // the last colour or depth block filled the cylinder
    bool linkBuilt = false;
    bool linkFromSides = false;
    int displayBits = 8;
    int paletteSize = 80;
    int spriteIndex = 0;

    bool collecting = false;       // gathering octahedral faces
    int faceCount = 0;
    SvrImageInfo *faces[kFaceSetSize] = {};

    SvrImageInfo side = {};        // the temporary side record
};

// Allocates a cleared image record into *slot when it is null; false when
// that fails.
bool EnsureRecord(SvrImageInfo **slot);

// Image lines of the background section.
int ReadCapLine(ControlReader &reader, const ControlLineParts &parts, bool top);
int ReadSideLine(ControlReader &reader, const ControlLineParts &parts);
int ReadPanoramicLine(ControlReader &reader, const ControlLineParts &parts);
int ReadPlainBackgroundLine(ControlReader &reader, const ControlLineParts &parts,
                            const std::string &file);

// The gathered top and bottom faces become the panorama's caps, which the
// projection and the cylinder builder sample; records they replace are
// released.
void AdoptFaceCaps(ControlReader &reader);

// Projects the held faces onto the cylinder and stops gathering faces.
int LeaveOctahedralCollection(ControlReader &reader);

// A plain image line of a sprite section.
int ReadSpriteLine(ControlReader &reader, const std::string &line, const ControlLineParts &parts);

// The end-of-file palette merge of a type-0 panorama with a one-byte colour
// image. Its status is informative only.
int MergeScenePalettes(SvrPanoramaInfo *pano, bool fromColorImage);

#endif
