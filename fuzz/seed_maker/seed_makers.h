// The seed makers, one per fuzz target, and the pictures they share.
#ifndef FUZZ_SEED_MAKER_SEED_MAKERS_H
#define FUZZ_SEED_MAKER_SEED_MAKERS_H

#include <vector>

#include "fuzz/seed_maker/seed_folder.h"

// GIF streams of every kind the decoder handles, and damaged ones.
void MakeGifSeeds(SeedFolder &folder);

// JPEG files (baseline, progressive, arithmetic, restart markers, CMYK,
// subsamplings) and their ".svh" and ".svj" wrappings.
void MakeJpegSeeds(SeedFolder &folder);

// TIFF files of every layout the reader meets.
void MakeTiffSeeds(SeedFolder &folder);

// Scene texts for the control-file target, each under several mode bytes.
void MakeControlFileSeeds(SeedFolder &folder);

// Lines for the link-value parser.
void MakeLinkValueSeeds(SeedFolder &folder);

// EXIF blocks giving a focal length, bare and inside JPEG files.
void MakeExifSeeds(SeedFolder &folder);

// Image records and settings for the face builders' target.
void MakeOctaFaceSeeds(SeedFolder &folder);

// width x height indices below colours, row by row: runs, steps and a
// diagonal, so that both short and long codes occur.
std::vector<int> IndexPattern(int width, int height, int colours);

#endif
