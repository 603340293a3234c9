#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Color Space/ColorProfileBase.h"

#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/Logging/ErrorLine.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/Logging/LogErrorDescription.h"

#include <new>

struct ColorProfileBaseData
{
    std::uint32_t descriptionEncoding = ColorProfileBase::kStringEncodingMacRoman;
    QString description; // null when there is none
    plat::DisplayID displayID = 0;
    ICCProfileRef profile;
};

ColorProfileBase::ColorProfileBase()
    : ColorProfileBase(plat::DisplayIdentity::mainDisplayID())
{}

ColorProfileBase::ColorProfileBase(plat::DisplayID displayID)
    : m_data(new (std::nothrow) ColorProfileBaseData())
{
    if (!m_data)
        return;
    m_data->displayID = displayID;
    ColorProfileBaseSetDataForDisplay();
}

ColorProfileBase::ColorProfileBase(const ICCProfileRef &profile)
{
    if (!profile)
        return;
    m_data = new (std::nothrow) ColorProfileBaseData();
    if (!m_data)
        return;
    m_data->descriptionEncoding = kStringEncodingUTF8;
    m_data->profile = profile;
    m_data->description = profile->copyDescriptionString();
}

ColorProfileBase::ColorProfileBase(const ColorProfileBase &other)
{
    if (other.m_data)
        m_data = ColorProfileBaseCopyData(*other.m_data);
}

ColorProfileBase &ColorProfileBase::operator=(const ColorProfileBase &other)
{
    if (this == &other || !other.m_data)
        return *this;
    delete m_data;
    m_data = ColorProfileBaseCopyData(*other.m_data);
    return *this;
}

ColorProfileBase::~ColorProfileBase() { delete m_data; }

void ColorProfileBase::ColorProfileBaseSetDataForDisplay()
{
    m_data->profile = ICCProfile::createWithDisplayID(m_data->displayID);
    if (m_data->profile)
        m_data->description = m_data->profile->copyDescriptionString();
}

ColorProfileBaseData *ColorProfileBase::ColorProfileBaseCopyData(const ColorProfileBaseData &source)
{
    auto *copy = new (std::nothrow) ColorProfileBaseData();
    if (!copy)
        return nullptr;
    copy->descriptionEncoding = source.descriptionEncoding;
    copy->displayID = source.displayID;
    copy->description = source.description;
    // A record without a profile gives a copy without one.
    if (!source.profile)
        return copy;

    plat::ErrorPtr copyError;
    copy->profile = source.profile->createMutableCopy(&copyError);
    plat::ErrorPtr errors;
    plat::ErrorPtr warnings;
    const bool verified = copy->profile ? copy->profile->verify(&errors, &warnings) : false;
    if (!verified) {
        LogErrorDescription(copy->profile ? errors : copyError);
        LogErrorDescription(warnings);
        ReportColourError(">> ERROR: Cloning the profile reference during object copy failed!");
    }
    return copy;
}

std::uint32_t ColorProfileBase::GetProfileDescriptionEncoding() const
{
    return m_data ? m_data->descriptionEncoding : kStringEncodingUTF8;
}

plat::DisplayID ColorProfileBase::GetDirectDisplayID() const { return m_data ? m_data->displayID : 0; }

ICCProfileRef ColorProfileBase::GetProfileRef() const { return m_data ? m_data->profile : nullptr; }

QString ColorProfileBase::GetProfileDescription() const { return m_data ? m_data->description : QString(); }
