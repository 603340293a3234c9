#include "Presets/PresetAudioFormat.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"

#include <QtCore/QCoreApplication>

#include <typeinfo>

const QString PresetAudioFormat::kClassName = QStringLiteral("PresetAudioFormat");

namespace {
[[maybe_unused]] const bool kPresetAudioFormatRegistered = plat::registerArchiveClassWhenLoaded<PresetAudioFormat>(
    PresetAudioFormat::kClassName, plat::ArchiveClassRegistry::kRootClassName,
    [] { return std::make_shared<PresetAudioFormat>(); });
const QString kPresetAudioFormatIDKey = QStringLiteral("_formatID");
const QString kPresetAudioFormatSampleRateKey = QStringLiteral("_sampleRate");
const QString kPresetAudioFormatBitRateKey = QStringLiteral("_bitRate");
} // namespace

PresetAudioFormat::PresetAudioFormat(quint32 formatID, qint32 sampleRate, qint32 bitRate)
    : m_formatID(formatID)
    , m_sampleRate(sampleRate)
    , m_bitRate(bitRate)
{}

std::shared_ptr<PresetAudioFormat> PresetAudioFormat::formatWithFormatID(quint32 formatID, qint32 sampleRate,
                                                                         qint32 bitRate)
{
    return std::make_shared<PresetAudioFormat>(formatID, sampleRate, bitRate);
}

std::shared_ptr<PresetAudioFormat> PresetAudioFormat::copy() const
{
    return std::make_shared<PresetAudioFormat>(m_formatID, m_sampleRate, m_bitRate);
}

bool PresetAudioFormat::isEqual(const plat::Coding *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToFormat(static_cast<const PresetAudioFormat *>(other));
}

bool PresetAudioFormat::isEqualToFormat(const PresetAudioFormat *other) const
{
    if (other == this)
        return true;
    return other && other->m_formatID == m_formatID && other->m_sampleRate == m_sampleRate
           && other->m_bitRate == m_bitRate;
}

quint64 PresetAudioFormat::hash() const
{
    return static_cast<quint64>(m_formatID) * 961u + static_cast<quint64>(static_cast<qint64>(m_sampleRate)) * 31u
           + static_cast<quint64>(static_cast<qint64>(m_bitRate));
}

std::shared_ptr<QLXAudioFormat> PresetAudioFormat::asQLXAudioFormat() const
{
    return QLXAudioFormat::formatWithID(m_formatID);
}

QString PresetAudioFormat::description() const
{
    QString name;
    switch (m_formatID) {
    case plat::kAudioFormatIDLinearPCM: name = QStringLiteral("Linear PCM"); break;
    case plat::kAudioFormatIDAppleLossless: name = QStringLiteral("Apple Lossless"); break;
    case plat::kAudioFormatIDMPEG4AAC: name = QStringLiteral("AAC"); break;
    default: break;
    }
    if (m_bitRate != 0)
        return QCoreApplication::translate("PresetAudioFormat", "%1, %2kbps, %3kHz")
            .arg(name)
            .arg(m_bitRate / 1000)
            .arg(m_sampleRate / 1000);
    return QCoreApplication::translate("PresetAudioFormat", "%1, %2kHz").arg(name).arg(m_sampleRate / 1000);
}

void PresetAudioFormat::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeInt64(static_cast<qint64>(m_formatID), kPresetAudioFormatIDKey);
    coder.encodeInt32(m_sampleRate, kPresetAudioFormatSampleRateKey);
    coder.encodeInt32(m_bitRate, kPresetAudioFormatBitRateKey);
}

bool PresetAudioFormat::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_formatID = static_cast<quint32>(coder.decodeInt64(kPresetAudioFormatIDKey));
    m_sampleRate = coder.decodeInt32(kPresetAudioFormatSampleRateKey);
    m_bitRate = coder.decodeInt32(kPresetAudioFormatBitRateKey);
    return true;
}
