#include "Platform/Audio/Sound/Sound.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

const QString Sound::kErrorDomain = QStringLiteral("plat.sound");

namespace {

ErrorPtr platSoundError(qint64 code, const QString &description)
{
    return Error::make(Sound::kErrorDomain, code, description);
}

quint16 platSoundReadU16(const char *p) { return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(p)); }
quint32 platSoundReadU32(const char *p) { return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(p)); }

} // namespace

Sound::Sound(quint32 rate, quint32 channels, std::shared_ptr<const QByteArray> samples)
    : m_rate(rate)
    , m_channels(channels)
    , m_samples(std::move(samples))
{}

std::shared_ptr<Sound> Sound::soundWithContentsOfFile(const QString &path, ErrorPtr *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = platSoundError(
                1, QStringLiteral("Unable to read the sound file %1: %2").arg(path, file.errorString()));
        return nullptr;
    }
    return soundWithData(file.readAll(), error);
}

std::shared_ptr<Sound> Sound::soundWithData(const QByteArray &wav, ErrorPtr *error)
{
    auto fail = [error](const QString &why) -> std::shared_ptr<Sound> {
        if (error)
            *error = platSoundError(2, QStringLiteral("Not a playable WAV sound: %1").arg(why));
        return nullptr;
    };
    if (wav.size() < 12 || std::memcmp(wav.constData(), "RIFF", 4) != 0
        || std::memcmp(wav.constData() + 8, "WAVE", 4) != 0)
        return fail(QStringLiteral("no RIFF WAVE header"));
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    const char *data = nullptr;
    quint32 dataSize = 0;
    qsizetype offset = 12;
    while (offset + 8 <= wav.size()) {
        const char *chunk = wav.constData() + offset;
        const quint32 size = platSoundReadU32(chunk + 4);
        const qsizetype body = offset + 8;
        if (size > quint32(wav.size() - body))
            return fail(QStringLiteral("a chunk runs past the end of the file"));
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                return fail(QStringLiteral("short format chunk"));
            format = platSoundReadU16(chunk + 8);
            channels = platSoundReadU16(chunk + 10);
            rate = platSoundReadU32(chunk + 12);
            bits = platSoundReadU16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = size;
        }
        offset = body + size + (size & 1);
    }
    if (format == 0 || !data)
        return fail(QStringLiteral("no format or no data chunk"));
    if (channels < 1 || channels > 2 || rate < 1000 || rate > 384000)
        return fail(QStringLiteral("%1 channels at %2 Hz").arg(channels).arg(rate));
    const bool int16 = format == 1 && bits == 16;
    const bool float32 = format == 3 && bits == 32;
    if (!int16 && !float32)
        return fail(QStringLiteral("sample format %1 with %2 bits").arg(format).arg(bits));
    const quint32 bytesPerSample = bits / 8;
    const quint32 sampleCount = dataSize / bytesPerSample / channels * channels;
    if (sampleCount == 0)
        return fail(QStringLiteral("no samples"));
    QByteArray samples(qsizetype(sampleCount) * qsizetype(sizeof(float)), Qt::Uninitialized);
    auto *out = reinterpret_cast<float *>(samples.data());
    for (quint32 i = 0; i < sampleCount; ++i) {
        const char *p = data + qsizetype(i) * bytesPerSample;
        if (int16) {
            out[i] = float(qint16(platSoundReadU16(p))) / 32768.0f;
        } else {
            const quint32 raw = platSoundReadU32(p);
            std::memcpy(&out[i], &raw, sizeof(float));
        }
    }
    return std::shared_ptr<Sound>(new Sound(rate, channels, std::make_shared<const QByteArray>(std::move(samples))));
}

qint64 Sound::frameCount() const { return m_samples->size() / qsizetype(sizeof(float)) / m_channels; }

double Sound::duration() const { return double(frameCount()) / m_rate; }

namespace {

// Writes the samples to a playback stream on the sink (null: the default
// output): once when totalFrames is 0, else looped up to totalFrames frames.
ErrorPtr platSoundPlaySamples(quint32 rate, quint32 channels, const QByteArray &samples, const QByteArray &sink = {},
                              qint64 totalFrames = 0)
{
    pa_sample_spec spec {};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = rate;
    spec.channels = quint8(channels);
    int status = 0;
    pa_simple *stream = pa_simple_new(nullptr, "Vortiq Kelvane", PA_STREAM_PLAYBACK,
                                      sink.isEmpty() ? nullptr : sink.constData(), "Sound", &spec, nullptr, nullptr,
                                      &status);
    if (!stream)
        return platSoundError(
            3, QStringLiteral("Unable to open a playback stream: %1").arg(QString::fromUtf8(pa_strerror(status))));
    const qint64 frameBytes = qint64(channels) * qint64(sizeof(float));
    qint64 remaining = totalFrames > 0 ? totalFrames * frameBytes : qint64(samples.size());
    int written = 0;
    while (remaining > 0 && written >= 0) {
        const qint64 chunk = std::min<qint64>(remaining, samples.size());
        written = pa_simple_write(stream, samples.constData(), size_t(chunk), &status);
        remaining -= chunk;
    }
    ErrorPtr error;
    if (written < 0 || pa_simple_drain(stream, &status) < 0)
        error = platSoundError(
            4, QStringLiteral("Unable to play the sound: %1").arg(QString::fromUtf8(pa_strerror(status))));
    pa_simple_free(stream);
    return error;
}

} // namespace

void Sound::play(std::function<void(ErrorPtr)> completion) const
{
    DispatchQueue::global()->async(
        [rate = m_rate, channels = m_channels, samples = m_samples, completion = std::move(completion)] {
            ErrorPtr error = platSoundPlaySamples(rate, channels, *samples);
            if (completion)
                completion(error);
        });
}

ErrorPtr Sound::playAndWait() const { return platSoundPlaySamples(m_rate, m_channels, *m_samples); }

void Sound::playToOutput(const QString &sinkName, double durationSeconds,
                         std::function<void(ErrorPtr)> completion) const
{
    const qint64 totalFrames = durationSeconds > 0 ? std::max<qint64>(1, qint64(std::llround(durationSeconds * m_rate)))
                                                   : 0;
    DispatchQueue::global()->async([rate = m_rate, channels = m_channels, samples = m_samples, sink = sinkName.toUtf8(),
                                    totalFrames, completion = std::move(completion)] {
        ErrorPtr error = platSoundPlaySamples(rate, channels, *samples, sink, totalFrames);
        if (completion)
            completion(error);
    });
}

} // namespace plat
