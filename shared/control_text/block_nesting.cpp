/*
 * Tracks open blocks as one depth and two flags, raised on entry and undone by LeaveBlock;
 * EnterLayerBlock makes no check itself, so MayOpenLayerBlock has to be asked first.
 */
#include "shared/control_text/block_nesting.h"

bool EnterSection(BlockNesting &blocks, bool sprites)
{
    if (blocks.depth > 0)
        return false;
    blocks.inSpriteSection = sprites;
    ++blocks.depth;
    return true;
}

bool MayOpenLayerBlock(const BlockNesting &blocks)
{
    return blocks.inSpriteSection || !blocks.inLayerBlock;
}

void EnterLayerBlock(BlockNesting &blocks)
{
    blocks.inLayerBlock = true;
    ++blocks.depth;
}

bool LeaveBlock(BlockNesting &blocks)
{
    if (blocks.inSpriteSection) {
        if (blocks.depth < 1)
            return false;
        // At depth 2 the end closes a layer block and the sprite section goes on.
        if (blocks.depth == 1)
            blocks.inSpriteSection = false;
    } else if (!blocks.inLayerBlock && blocks.depth < 1) {
        return false;
    }
    --blocks.depth;
    blocks.inLayerBlock = false;
    return true;
}
