#pragma once
// Key-press captions, painted exactly as text.
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/TextShape.h"

class QLXSHAREDEDITING_EXPORT KeypressShape : public TextShape
{};
