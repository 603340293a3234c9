#include "QLXShared/Source/Support/Support.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Support/ApplicationIdentification.h"
#include "QLXShared/Source/Support/SupportDataFetcher.h"
#include "QLXShared/Source/Support/SupportPropertyListReader.h"
#include "QLXShared/Source/Support/SupportWebSite.h"
#include "QLXShared/Source/Trust/HelpPageOpener.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

const QString Support::kFallbackURLKey = QStringLiteral("fallbackURL");
const QString Support::kSystemProfilerKeysKey = QStringLiteral("systemProfilerKeys");
const QString Support::kVellimorBundleName = QStringLiteral("Vellimor.app");
const QString Support::kVellimorProgramPath = QStringLiteral("/Contents/MacOS/Vellimor");

namespace {

// PNG written with the least compression.
constexpr int kPngQuality = 100;

// The application's name as a file-name part: the info key, else the
// program's name; never a path.
QString snapshotBaseName()
{
    QString name = ApplicationIdentification::applicationName();
    if (name.isEmpty())
        name = QFileInfo(plat::Bundle::main().executablePath()).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

// Opens the page on the main thread, where the desktop services live.
bool openOnMainThread(const QUrl &url)
{
    bool opened = false;
    plat::ErrorPtr error;
    const auto open = [&] { opened = HelpPageOpener::openURL(url, &error); };
    if (plat::DispatchQueue::isMainThread())
        open();
    else
        plat::DispatchQueue::main()->sync(open);
    if (!opened)
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Could not open the support page: %@", error);
    return opened;
}

bool startVellimor(QWidget *window, const QString &productName, const QString &shortVersion, const QString &longVersion)
{
    const QString program = Support::vellimorBundlePath() + Support::kVellimorProgramPath;
    const QString snapshot = window ? Support::snapshotOfView(window) : QString();
    const QFileInfo programInfo(program);
    if (!programInfo.isFile() || !programInfo.isExecutable())
        return true;
    const QStringList arguments = Support::vellimorArguments(productName, shortVersion, longVersion, snapshot);
    if (!QProcess::startDetached(program, arguments))
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Could not start the support program %@", program);
    return true;
}

QString withoutLeadingWhiteSpace(const QString &line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    return line.mid(start);
}

} // namespace

QImage Support::createImageFromView(QWidget *view)
{
    if (!view)
        return QImage();
    return view->grab(view->rect()).toImage();
}

QString Support::snapshotOfView(QWidget *view)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/Desktop");
    const QString path = QDir(folder).filePath(plat::format("%@_screenshot.png", snapshotBaseName()));
    QSaveFile file(path);
    const QImage image = createImageFromView(view);
    const bool written = !image.isNull() && file.open(QIODevice::WriteOnly) && image.save(&file, "PNG", kPngQuality)
                         && file.commit();
    if (!written)
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Could not write the snapshot %@: %@", path, file.errorString());
    return path;
}

std::optional<QVariantMap> Support::supportData(plat::ErrorPtr *error)
{
    const QString host = SupportWebSite::host();
    const QUrl url = SupportWebSite::supportDataURL(host);
    if (url.isEmpty()) {
        plat::fail(error,
                   plat::Error::make(SupportDataFetcher::kErrorDomain, SupportDataFetcher::kRefusedAddressError,
                                     plat::format("The support web site's host \"%@\" is not a host name.", host)));
        return std::nullopt;
    }
    const std::optional<QByteArray> body = SupportDataFetcher::fetch(url, SupportDataFetcher::kDefaultTimeoutMs, error);
    if (!body)
        return std::nullopt;
    return SupportPropertyListReader::readDictionary(*body, error);
}

QString Support::vellimorBundlePath() { return plat::Bundle::main().pathForAuxiliaryExecutable(kVellimorBundleName); }

bool Support::vellimorIsPresent() { return QFileInfo::exists(vellimorBundlePath()); }

QStringList Support::vellimorArguments(const QString &productName, const QString &shortVersion,
                                       const QString &longVersion, const QString &snapshotPath)
{
    QStringList arguments {QStringLiteral("-productName"), productName, QStringLiteral("-shortVersion"), shortVersion,
                           QStringLiteral("-longVersion"), longVersion};
    if (!snapshotPath.isEmpty())
        arguments << QStringLiteral("-imagePath") << snapshotPath;
    for (QString &argument : arguments) {
        if (argument.isNull())
            argument = QStringLiteral("");
    }
    return arguments;
}

bool Support::kickOffSupportTicket(QWidget *window)
{
    const QString shortVersion = ApplicationIdentification::applicationVersionShort();
    const QString longVersion = ApplicationIdentification::applicationVersion();
    const QString productName = ApplicationIdentification::appNameByBundle();
    if (vellimorIsPresent())
        return startVellimor(window, productName, shortVersion, longVersion);

    plat::ErrorPtr error;
    const std::optional<QVariantMap> data = supportData(&error);
    if (!data) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "No support information: %@", error);
        return false;
    }
    const QVariant fallback = data->value(kFallbackURLKey);
    if (!fallback.isValid())
        return false;
    const QUrl url(fallback.toString(), QUrl::StrictMode);
    if (!SupportWebSite::isAllowedFallbackURL(url, SupportWebSite::host())) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Not opening the support page %@: not an https page of %@",
                     fallback.toString(), SupportWebSite::host());
        return false;
    }
    return openOnMainThread(url);
}

QString Support::extractSummaryFrom(const QString &text, const QVariantMap &supportData)
{
    const QVariant keysValue = supportData.value(kSystemProfilerKeysKey);
    if (!keysValue.isValid())
        return text;
    QStringList markers;
    for (const QVariant &key : keysValue.toList())
        markers.append(key.toString() + QStringLiteral(": "));
    QString summary;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = withoutLeadingWhiteSpace(rawLine);
        if (line.isEmpty())
            continue;
        for (const QString &marker : std::as_const(markers)) {
            if (line.contains(marker))
                summary += line + QLatin1Char('\n');
        }
    }
    return summary;
}
