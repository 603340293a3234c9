#include "QLXShared/Source/Audio/ChannelLabel.h"

#include "Platform/Audio/Format/AudioFormatService.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QCoreApplication>

const QString ChannelLabel::kClassName = QStringLiteral("ChannelLabel");
const QString ChannelLabel::kNameKey = QStringLiteral("name");
const QString ChannelLabel::kLabelKey = QStringLiteral("label");

namespace {

[[maybe_unused]] const bool kChannelLabelRegistered = plat::registerArchiveClassWhenLoaded<ChannelLabel>(
    ChannelLabel::kClassName, plat::ArchiveClassRegistry::kRootClassName,
    [] { return std::make_shared<ChannelLabel>(QString(), plat::audio::kChannelLabelUnused); });

QString channelLabelTranslated(const char *text) { return QCoreApplication::translate("ChannelLabel", text); }

} // namespace

ChannelLabel::ChannelLabel(QString name, quint32 label)
    : m_name(std::move(name))
    , m_label(label)
{}

std::shared_ptr<ChannelLabel> ChannelLabel::labelWithNameAndTag(const QString &name, quint32 label)
{
    return std::make_shared<ChannelLabel>(name, label);
}

QString ChannelLabel::fullDescription() const { return plat::format("%@ (%lu)", m_name, m_label); }

bool ChannelLabel::isEqual(const ChannelLabel *other) const
{
    return other && typeid(*other) == typeid(*this) && other->m_label == m_label;
}

std::shared_ptr<ChannelLabel> ChannelLabel::copy() const { return std::make_shared<ChannelLabel>(m_name, m_label); }

std::shared_ptr<ChannelLabel> ChannelLabel::labelForAudioChannelDescription(
    const plat::audio::ChannelDescription &description, plat::ErrorPtr *error)
{
    QString name;
    quint32 size = sizeof(QString);
    const plat::audio::FormatStatus status = plat::audio::AudioFormatService::getProperty(
        plat::audio::kFormatPropertyChannelName, sizeof(description), &description, &size, &name);
    if (status == plat::audio::kFormatNoError && !name.isEmpty())
        return std::make_shared<ChannelLabel>(name, description.channelLabel);
    if (error)
        *error = ErrorQLXAdditions::errorWithDomainCode(
            kClassName, status, "Could not create a human readable label from description, code: %d", status);
    return nullptr;
}

std::shared_ptr<ChannelLabel> ChannelLabel::labelForChannelTag(quint32 tag)
{
    plat::audio::ChannelDescription description;
    description.channelLabel = tag;
    return labelForAudioChannelDescription(description);
}

std::shared_ptr<ChannelLabel> ChannelLabel::mono()
{
    return std::make_shared<ChannelLabel>(channelLabelTranslated("Mono"), plat::audio::kChannelLabelMono);
}

std::shared_ptr<ChannelLabel> ChannelLabel::unknown()
{
    return std::make_shared<ChannelLabel>(channelLabelTranslated("Unknown"), plat::audio::kChannelLabelUnknown);
}

std::shared_ptr<ChannelLabel> ChannelLabel::unused()
{
    return std::make_shared<ChannelLabel>(channelLabelTranslated("Unused"), plat::audio::kChannelLabelUnused);
}

std::shared_ptr<ChannelLabel> ChannelLabel::left() { return labelForChannelTag(plat::audio::kChannelLabelLeft); }
std::shared_ptr<ChannelLabel> ChannelLabel::right() { return labelForChannelTag(plat::audio::kChannelLabelRight); }
std::shared_ptr<ChannelLabel> ChannelLabel::leftSurround()
{
    return labelForChannelTag(plat::audio::kChannelLabelLeftSurround);
}
std::shared_ptr<ChannelLabel> ChannelLabel::rightSurround()
{
    return labelForChannelTag(plat::audio::kChannelLabelRightSurround);
}

void ChannelLabel::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeString(m_name, kNameKey);
    coder.encodeInt32(qint32(m_label), kLabelKey);
}

bool ChannelLabel::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_name = coder.decodeString(kNameKey);
    m_label = quint32(coder.decodeInt32(kLabelKey));
    return true;
}
