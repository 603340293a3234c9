#pragma once
// Which display (or which profile) a colour profile object describes, with
// the profile itself and its description.
//
// Values are read once, while the object is constructed; a later change of
// the display's profile is not followed.
//
// Threads: not thread-safe; one object belongs to one thread at a time.
#include "Platform/Display/DisplayIdentity.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/ICCProfile.h"
#include "QLXSharedExport.h"

#include <QtCore/QString>

#include <cstdint>

struct ColorProfileBaseData;

class QLXSHARED_EXPORT ColorProfileBase
{
public:
    // Text encodings recorded for the description.
    static constexpr std::uint32_t kStringEncodingMacRoman = 0;
    static constexpr std::uint32_t kStringEncodingUTF8 = 0x08000100;

    // The main display's profile.
    ColorProfileBase();
    // A display's profile (none when the display is unknown).
    explicit ColorProfileBase(plat::DisplayID displayID);
    // A profile of the caller's; no profile gives an object without a record.
    explicit ColorProfileBase(const ICCProfileRef &profile);
    // A copy holds a copy of the profile (see ColorProfileBaseCopyData).
    ColorProfileBase(const ColorProfileBase &other);
    // Copies unless other is this object or has no record.
    ColorProfileBase &operator=(const ColorProfileBase &other);
    ~ColorProfileBase();

    // 0 for an object built from a profile or without a record.
    plat::DisplayID GetDirectDisplayID() const;
    // Null without a record or profile.
    ICCProfileRef GetProfileRef() const;
    // kStringEncodingMacRoman for display objects, kStringEncodingUTF8 for
    // profile objects and without a record.
    std::uint32_t GetProfileDescriptionEncoding() const;
    // Null without a record or description.
    QString GetProfileDescription() const;

private:
    void ColorProfileBaseSetDataForDisplay();
    static ColorProfileBaseData *ColorProfileBaseCopyData(const ColorProfileBaseData &source);

    ColorProfileBaseData *m_data = nullptr;
};
