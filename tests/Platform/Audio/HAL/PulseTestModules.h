#pragma once
// Test helpers that change the PulseAudio server of the test services with
// pactl: null sinks (and remap sinks, which count as built-in outputs) that
// unload themselves, the server's default sink, and a sink's level.
#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pulsetest {

// Runs pactl with the arguments; its standard output (trimmed), or a null
// string when it failed.
inline QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return output.isNull() ? QStringLiteral("") : output;
}

// A name unique to this test process.
inline QString uniqueName(const QString &stem)
{
    return stem + QStringLiteral("_") + QString::number(QCoreApplication::applicationPid());
}

// A loaded module, unloaded when the object goes.
class ScopedModule
{
public:
    explicit ScopedModule(const QStringList &arguments)
        : m_index(pactl(QStringList {QStringLiteral("load-module")} + arguments))
    {}
    ~ScopedModule() { unload(); }
    ScopedModule(const ScopedModule &) = delete;
    ScopedModule &operator=(const ScopedModule &) = delete;

    bool isLoaded() const { return !m_index.isEmpty(); }
    void unload()
    {
        if (!m_index.isEmpty())
            pactl({QStringLiteral("unload-module"), m_index});
        m_index.clear();
    }

private:
    QString m_index;
};

// A null sink with the name, channel count and description (no blanks).
inline QStringList nullSinkArguments(const QString &name, int channels = 2, const QString &description = QString())
{
    QStringList arguments {QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                           QStringLiteral("rate=48000"), QStringLiteral("channels=") + QString::number(channels)};
    if (!description.isEmpty())
        arguments << QStringLiteral("sink_properties=device.description=") + description;
    return arguments;
}

// A sink that is not a null sink: the remap of another sink.
inline QStringList remapSinkArguments(const QString &name, const QString &master)
{
    return {QStringLiteral("module-remap-sink"), QStringLiteral("sink_name=") + name,
            QStringLiteral("master=") + master, QStringLiteral("sink_properties=device.description=") + name};
}

inline QString defaultSink() { return pactl({QStringLiteral("get-default-sink")}); }

inline bool setDefaultSink(const QString &name) { return !pactl({QStringLiteral("set-default-sink"), name}).isNull(); }

// Puts the default sink back when the object goes.
class DefaultSinkRestorer
{
public:
    DefaultSinkRestorer()
        : m_name(defaultSink())
    {}
    ~DefaultSinkRestorer()
    {
        if (!m_name.isEmpty())
            setDefaultSink(m_name);
    }
    DefaultSinkRestorer(const DefaultSinkRestorer &) = delete;
    DefaultSinkRestorer &operator=(const DefaultSinkRestorer &) = delete;

private:
    QString m_name;
};

// A sink's volume, each channel's raw value ("65536" is 100 %), from
// "Volume: front-left: 65536 / 100% / 0.00 dB,   front-right: ..."; empty
// when it cannot be read.
inline QStringList sinkVolumes(const QString &sink)
{
    const QString volume = pactl({QStringLiteral("get-sink-volume"), sink});
    static const QRegularExpression channel(QStringLiteral(":\\s*(\\d+)\\s*/"));
    QStringList volumes;
    for (auto it = channel.globalMatch(volume.section(QLatin1Char('\n'), 0, 0)); it.hasNext();)
        volumes << it.next().captured(1);
    return volumes;
}

// "yes" or "no" ("Mute: yes"), empty when it cannot be read.
inline QString sinkMute(const QString &sink)
{
    const QString mute = pactl({QStringLiteral("get-sink-mute"), sink});
    return mute.startsWith(QStringLiteral("Mute: ")) ? mute.mid(6).trimmed() : QString();
}

// Puts a sink's volume (each channel's) and mute back when the object goes:
// a test that changes the level of a sink every later test plays to (the
// speakers) must leave it as it found it, or a later test hears its tone
// far quieter than it played it, or not at all.
class SinkLevelRestorer
{
public:
    explicit SinkLevelRestorer(const QString &sink)
        : m_sink(sink)
        , m_volumes(sinkVolumes(sink))
        , m_mute(sinkMute(sink))
    {}
    ~SinkLevelRestorer()
    {
        if (!m_volumes.isEmpty())
            pactl(QStringList {QStringLiteral("set-sink-volume"), m_sink} + m_volumes);
        if (!m_mute.isEmpty())
            pactl({QStringLiteral("set-sink-mute"), m_sink,
                   m_mute == QStringLiteral("yes") ? QStringLiteral("1") : QStringLiteral("0")});
    }
    SinkLevelRestorer(const SinkLevelRestorer &) = delete;
    SinkLevelRestorer &operator=(const SinkLevelRestorer &) = delete;

    // The channels' volumes as found (raw values), empty when unknown.
    const QStringList &volumes() const { return m_volumes; }

private:
    QString m_sink;
    QStringList m_volumes;
    QString m_mute;
};

} // namespace pulsetest
