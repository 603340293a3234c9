#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCacheDelegate.h"

VideoThumbnailCacheDelegate::~VideoThumbnailCacheDelegate() = default;
