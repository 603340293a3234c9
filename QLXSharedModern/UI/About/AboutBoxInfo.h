#pragma once
// What the application adds to its about window: extra text, or nullopt for
// the standard text.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/CoreText/AttributedText.h"

#include <optional>

class QLXSHAREDMODERN_EXPORT AboutBoxInfo
{
public:
    virtual ~AboutBoxInfo();
    virtual std::optional<AttributedText> aboutBoxInfoString() = 0;
};
