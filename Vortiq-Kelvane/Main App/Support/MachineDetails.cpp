#include "Support/MachineDetails.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Utils/ScreenNiceDisplay.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <sys/utsname.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QString readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(64 * 1024)).trimmed();
}

QString systemLines()
{
    QStringList lines;
    utsname names {};
    if (uname(&names) == 0)
        lines << QStringLiteral("Kernel: %1 %2 %3 (%4)")
                     .arg(QString::fromUtf8(names.sysname), QString::fromUtf8(names.release),
                          QString::fromUtf8(names.version), QString::fromUtf8(names.machine));
    const QString release = readSmallFile(QStringLiteral("/etc/os-release"));
    static const QRegularExpression pretty(QStringLiteral("^PRETTY_NAME=\"?([^\"\\n]*)\"?$"),
                                           QRegularExpression::MultilineOption);
    if (const auto match = pretty.match(release); match.hasMatch())
        lines << QStringLiteral("System: %1").arg(match.captured(1));
    return lines.join(QLatin1Char('\n'));
}

QString processorLines()
{
    QStringList lines;
    const QString cpu = readSmallFile(QStringLiteral("/proc/cpuinfo"));
    static const QRegularExpression model(QStringLiteral("^model name\\s*:\\s*(.*)$"),
                                          QRegularExpression::MultilineOption);
    int count = 0;
    QString name;
    for (auto it = model.globalMatch(cpu); it.hasNext();) {
        name = it.next().captured(1).trimmed();
        ++count;
    }
    if (count > 0)
        lines << QStringLiteral("Processor: %1 x %2").arg(count).arg(name);
    static const QRegularExpression total(QStringLiteral("^MemTotal:\\s*(\\d+) kB$"),
                                          QRegularExpression::MultilineOption);
    if (const auto match = total.match(readSmallFile(QStringLiteral("/proc/meminfo"))); match.hasMatch())
        lines << QStringLiteral("Memory: %1 MB").arg(match.captured(1).toLongLong() / 1024);
    return lines.join(QLatin1Char('\n'));
}

QString soundLines()
{
    QStringList lines;
    for (const auto &device : AudioDevice::inputDevices())
        lines << QStringLiteral("Input: %1").arg(device->deviceName());
    for (const auto &device : AudioDevice::outputDevices())
        lines << QStringLiteral("Output: %1").arg(device->deviceName());
    return lines.join(QLatin1Char('\n'));
}

QString cameraLines()
{
    QStringList lines;
    for (const auto &camera : QLXAVSystem::availableInputVideoDevices())
        lines << QStringLiteral("Camera: %1").arg(camera->localizedName());
    return lines.join(QLatin1Char('\n'));
}

// What the gathering and its sources share; outlives both.
struct Gathering
{
    std::mutex lock;
    std::condition_variable answered;
    std::map<std::size_t, QString> results; // by source index
    std::size_t pending = 0;
};

} // namespace

QString MachineDetails::modelIdentifier()
{
    const QString vendor = readSmallFile(QStringLiteral("/sys/class/dmi/id/sys_vendor"));
    const QString product = readSmallFile(QStringLiteral("/sys/class/dmi/id/product_name"));
    return QStringList {vendor, product}.filter(QRegularExpression(QStringLiteral("\\S"))).join(QLatin1Char(' '));
}

std::vector<MachineDetails::Source> MachineDetails::defaultSources()
{
    QStringList screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens << QStringLiteral("Screen: %1").arg(ScreenNiceDisplay::humanReadableDescription(screen));
    const QString screenText = screens.join(QLatin1Char('\n'));
    return {
        {QStringLiteral("System"), systemLines},
        {QStringLiteral("Model"),
         [] {
             const QString model = modelIdentifier();
             return model.isEmpty() ? QString() : QStringLiteral("Model: %1").arg(model);
         }},
        {QStringLiteral("Processor and memory"), processorLines},
        {QStringLiteral("Sound"), soundLines},
        {QStringLiteral("Screens"), [screenText] { return screenText; }},
        {QStringLiteral("Cameras"), cameraLines},
    };
}

void MachineDetails::gather(std::vector<Source> sources, std::chrono::milliseconds limit,
                            std::function<void(const QString &details)> done)
{
    auto shared = std::make_shared<Gathering>();
    shared->pending = sources.size();
    for (std::size_t index = 0; index < sources.size(); ++index) {
        std::thread([shared, index, read = sources[index].read] {
            QString lines;
            try {
                lines = read ? read() : QString();
            } catch (...) {
                lines.clear(); // a failed source leaves its lines out
            }
            std::lock_guard guard(shared->lock);
            shared->results[index] = lines;
            --shared->pending;
            shared->answered.notify_all();
        }).detach();
    }
    QStringList names;
    for (const Source &source : sources)
        names << source.name;
    // The wait happens off the main thread; the text is handed over on it.
    std::thread([shared, names, limit, done = std::move(done)] {
        std::map<std::size_t, QString> results;
        {
            std::unique_lock guard(shared->lock);
            shared->answered.wait_for(guard, limit, [&] { return shared->pending == 0; });
            results = shared->results;
        }
        QStringList blocks;
        for (const auto &[index, lines] : results)
            if (!lines.trimmed().isEmpty())
                blocks << QStringLiteral("%1:\n%2").arg(names.value(int(index)), lines.trimmed());
        const QString details = blocks.join(QStringLiteral("\n\n"));
        plat::DispatchQueue::main()->async([done, details] { done(details); });
    }).detach();
}
