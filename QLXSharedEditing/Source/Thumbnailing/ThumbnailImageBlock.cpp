#include "QLXSharedEditing/Source/Thumbnailing/ThumbnailImageBlock.h"

ThumbnailImageBlock::~ThumbnailImageBlock() = default;
