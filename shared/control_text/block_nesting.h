/*
 * The blocks of a control file a reader is in: the background section (the
 * start of the file and "begin_background" blocks) or a sprite section
 * ("begin_sprite" blocks), and within either the layer blocks
 * ("begin_color", "begin_depth", "begin_link"). Every block ends with "end".
 * A false answer is a block out of place, which ends the read.
 *
 * Compiled into the kernel and into the editor.
 */
#ifndef SHARED_CONTROL_TEXT_BLOCK_NESTING_H
#define SHARED_CONTROL_TEXT_BLOCK_NESTING_H

struct BlockNesting {
    bool inSpriteSection = false;  // else the background section
    int depth = 0;                 // open blocks
    bool inLayerBlock = false;
};

// "begin_sprite" or "begin_background": false inside another block.
bool EnterSection(BlockNesting &blocks, bool sprites);

// A layer block opens anywhere in a sprite section, in the background only
// when no layer block is open.
bool MayOpenLayerBlock(const BlockNesting &blocks);
void EnterLayerBlock(BlockNesting &blocks);

// "end": false without an open block. The sprite section ends with its own
// block.
bool LeaveBlock(BlockNesting &blocks);

#endif
