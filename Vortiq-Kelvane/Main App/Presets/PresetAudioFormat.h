#pragma once
// An immutable output audio format: a four-character format ID with a sample
// rate and a bit rate (0: not applicable). Archived under "_formatID"
// (64-bit), "_sampleRate" and "_bitRate" (32-bit).
//
// Immutable; any thread.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QString>

#include <memory>

class QLXAudioFormat;

class VORTIQKELVANEAPP_EXPORT PresetAudioFormat : public plat::Coding
{
public:
    static const QString kClassName; // "PresetAudioFormat"

    PresetAudioFormat() = default; // for decoding
    PresetAudioFormat(quint32 formatID, qint32 sampleRate, qint32 bitRate = 0);
    static std::shared_ptr<PresetAudioFormat> formatWithFormatID(quint32 formatID, qint32 sampleRate,
                                                                 qint32 bitRate = 0);

    quint32 formatID() const { return m_formatID; }
    qint32 sampleRate() const { return m_sampleRate; }
    qint32 bitRate() const { return m_bitRate; }

    std::shared_ptr<PresetAudioFormat> copy() const;
    // Equal only to a record of exactly this class with equal values.
    bool isEqual(const plat::Coding *other) const;
    bool isEqualToFormat(const PresetAudioFormat *other) const;
    quint64 hash() const;
    std::shared_ptr<QLXAudioFormat> asQLXAudioFormat() const;
    QString description() const; // "AAC, 128kbps, 44kHz"

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    quint32 m_formatID = 0;
    qint32 m_sampleRate = 0;
    qint32 m_bitRate = 0;
};
