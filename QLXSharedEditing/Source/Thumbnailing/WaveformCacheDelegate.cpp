#include "QLXSharedEditing/Source/Thumbnailing/WaveformCacheDelegate.h"

WaveformCacheDelegate::~WaveformCacheDelegate() = default;
