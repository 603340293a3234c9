#pragma once
// The theme in use once theming is off: the dark table with the slider
// knob strokes, text colour, disabled stroke and inspector header colours
// put back to the platform's own (the application palette). Entries the
// dark table copied from those colours keep their dark values.
//
// Threads: as QLXWindowTheme.
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

class QLXSHAREDMODERN_EXPORT QLXWindowThemeWhite : public QLXWindowTheme
{
public:
    QLXWindowThemeWhite();
    explicit QLXWindowThemeWhite(const Version &systemVersion);
    ~QLXWindowThemeWhite() override;

private:
    void applyWhiteOverrides();
};
