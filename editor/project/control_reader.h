/*
 * What the text and XML forms of the control-file reader share: the
 * reader's state, the slot bookkeeping by which blocks of colour, depth and
 * link layers fill the same slots in order, and the placing of each image.
 * Every function returns 0 or a status code that ends the read.
 */
#ifndef EDITOR_PROJECT_CONTROL_READER_H
#define EDITOR_PROJECT_CONTROL_READER_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "editor/project/editor_context.h"
#include "shared/control_text/block_nesting.h"

struct ProjectReader {
    EditorContext *ctx = nullptr;
    SvrHandle panorama = nullptr;
    std::FILE *file = nullptr;
    SvrImageInfo *image = nullptr;   // the temporary record of every read

    BlockNesting blocks;
    int layerKind = SVR_LAYER_COLOR;
    float blockWidth = 0;            // degrees of the sides of the open block

    int slotIndex = 0;               // the slot the next image goes to
    int baseSlot = 0;                // first slot of the background: the sprites below it
    int sideCount = 0;               // sides placed since the last depth block started
    bool topPlaced = false;          // the current colour block placed a cap
    bool bottomPlaced = false;
    bool depthTop = false;           // the current depth block placed a cap
    bool depthBottom = false;
    bool noRoom = false;             // an image found no slot

    bool linkStored[SVR_LINK_SLOTS] = {}; // link texts this read stored in the panorama
};

// The two forms.
int32_t ReadTextControlFile(ProjectReader &reader);
int32_t ReadXmlControlFile(ProjectReader &reader);

// A layer block of kind starts: in the sprite section the slot index and
// the base slot return to 0; in the background "begin_depth" and
// "begin_link" return the slot index to the base slot, and "begin_color" to
// the slots after the caps the depth block placed.
void StartLayerBlock(ProjectReader &reader, int kind);

// Reads layer reader.layerKind of file into the temporary record and places
// it as an image of kind with the angles a and b and the vertical offset v;
// the slot keeps storedName as the layer's name. A failed read ends the
// file with its status.
int32_t PlaceImage(ProjectReader &reader, const std::string &file, const std::string &storedName,
                   int kind, float a, float b, int32_t v);

// A sprite's values for its slot and its image.
struct SpriteValues {
    int32_t frames = 0, timeSteps = 0, poses = 0, verticalSteps = 0, behavior = 0;
    float azimuth = 0, elevation = 0, rate = 1, size = 1, distance = 0;
    int32_t paintLevel = 1, chromaKey = 1;
    int32_t bounds[6] = {};          // red, green, blue: low and high
};

// Reads file as the sprite's layer reader.layerKind into the temporary
// record. *fileFrames (at least 1) and *fileRate are what the file gives.
int32_t ReadSpriteImage(ProjectReader &reader, const std::string &file, int *fileFrames,
                        float *fileRate);

// Places the sprite just read at the slot index with its values; the base
// slot moves past it.
int32_t PlaceSprite(ProjectReader &reader, const std::string &storedName,
                    const SpriteValues &values);

// A float of the project from a number of a file: 0 when it is not finite
// or beyond the float range.
float ToFloat(double value);

// An integer count of a file, held within +-1000000 so that products of
// counts stay within the int range.
int32_t ToCount(double value);

#endif
