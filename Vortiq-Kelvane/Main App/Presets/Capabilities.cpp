#include "Presets/Capabilities.h"

#include "Models/SharingManager.h"
#include "Presets/Preset.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Desktop/Opener.h"
#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/Visualization/MouseAnimationManager.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"
#include "QLXSharedModern/Publication/ExportOption.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>

const QString kMouseAnimationCircleOutline = QStringLiteral("circle-outline");
const QString kMouseAnimationCircleFilled = QStringLiteral("circle-filled");
const QString kMouseAnimationSquareFilled = QStringLiteral("square-filled");
const QString kMouseAnimationSquareOutline = QStringLiteral("square-outline");

namespace {

constexpr quint32 kCapabilitiesIMA4 = 0x696d6134; // 'ima4'
const QString kCapabilitiesSiblingProduct = QStringLiteral("com.quillobrantex.Vortiq-Zephro");

QString capabilitiesText(const char *text) { return QCoreApplication::translate("Capabilities", text); }

QVariantMap capabilitiesRow(const QString &name, const QString &valueKey, const QVariant &value)
{
    return {{QStringLiteral("name"), name}, {valueKey, value}};
}

// One group of a desktop file or MIME applications list: key -> value
// (untranslated keys; the first of repeated keys).
QHash<QString, QString> capabilitiesReadGroup(const QString &path, QLatin1String group)
{
    QHash<QString, QString> entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    QTextStream stream(&file);
    bool inGroup = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == group;
            continue;
        }
        if (!inGroup || line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            const QString key = line.left(equals).trimmed();
            if (!entry.contains(key))
                entry.insert(key, line.mid(equals + 1).trimmed());
        }
    }
    return entry;
}

QHash<QString, QString> capabilitiesReadDesktopEntry(const QString &path)
{
    return capabilitiesReadGroup(path, QLatin1String("[Desktop Entry]"));
}

QStringList capabilitiesApplicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// The first desktop id of a list value ("a.desktop;b.desktop;"), less ".desktop".
QString capabilitiesFirstListedID(const QString &value)
{
    QString id = value.section(QLatin1Char(';'), 0, 0).trimmed();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}

// The default application of a MIME type as the desktop's lists name it,
// read the way xdg-mime reads them on a generic desktop (without starting
// it): the MIME applications lists of the configuration folders, then of the
// application folders (each desktop's own list before the common one; the
// "Default Applications" group), then the application folders' defaults
// lists and MIME caches. The first entry listed; empty when no list names
// one.
QString capabilitiesDefaultHandler(const QString &mimeType)
{
    QStringList listNames;
    for (const QString &desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        listNames << desktop.toLower() + QStringLiteral("-mimeapps.list");
    listNames << QStringLiteral("mimeapps.list");
    const QStringList applicationFolders = capabilitiesApplicationFolders();
    QStringList listFolders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    listFolders << applicationFolders;
    for (const QString &folder : listFolders) {
        for (const QString &name : listNames) {
            const QString value = capabilitiesReadGroup(QDir(folder).filePath(name),
                                                        QLatin1String("[Default Applications]"))
                                      .value(mimeType);
            if (!value.isEmpty())
                return capabilitiesFirstListedID(value);
        }
    }
    const QString prefix = qEnvironmentVariable("XDG_MENU_PREFIX");
    for (const QString &folder : applicationFolders) {
        std::vector<std::pair<QString, QLatin1String>> lists;
        // The menu prefix's own lists first, then the plain ones.
        for (const QString &menu : {prefix, QString()}) {
            lists.emplace_back(menu + QStringLiteral("defaults.list"), QLatin1String("[Default Applications]"));
            lists.emplace_back(menu + QStringLiteral("mimeinfo.cache"), QLatin1String("[MIME Cache]"));
            if (prefix.isEmpty())
                break;
        }
        for (const auto &[name, group] : lists) {
            const QString value = capabilitiesReadGroup(QDir(folder).filePath(name), group).value(mimeType);
            if (!value.isEmpty())
                return capabilitiesFirstListedID(value);
        }
    }
    return QString();
}

} // namespace

Capabilities &Capabilities::sharedCapabilities()
{
    static Capabilities *shared = [] {
        auto *capabilities = new Capabilities();
        return capabilities;
    }();
    return *shared;
}

Capabilities::Capabilities()
{
    populateVideoEditingApps();
    QLXAVSystem &system = QLXAVSystem::sharedQLXAVSystem();
    const auto forward = [this](const QString &ownKey) {
        return [this, ownKey](const plat::KeyValueChange &) {
            plat::DispatchQueue::main()->async([this, ownKey] {
                willChange(ownKey);
                didChange(ownKey);
            });
        };
    };
    // QLXAVSystem announces its lists without offering them as values, so
    // the observations ask for no value; each list is announced once when
    // the main loop runs.
    const plat::ObservingOptions options {};
    for (const char *key : {"cameras", "audioInputDevices", "iosDevices"})
        forward(QString::fromLatin1(key))(plat::KeyValueChange());
    m_observations.push_back(
        system.observe(QStringLiteral("availableInputVideoDevices"), options, forward(QStringLiteral("cameras"))));
    m_observations.push_back(system.observe(QStringLiteral("availableInputAudioDevices"), options,
                                            forward(QStringLiteral("audioInputDevices"))));
    m_observations.push_back(
        system.observe(QStringLiteral("availableiOSDevices"), options, forward(QStringLiteral("iosDevices"))));
}

Capabilities::~Capabilities()
{
    for (plat::ObservationToken &token : m_observations)
        token.cancel();
}

// --- Option tables -------------------------------------------------------------------

QList<QVariantMap> Capabilities::timerDurationUnits() const
{
    const QString key = QStringLiteral("multiplier");
    return {capabilitiesRow(capabilitiesText("seconds"), key, 1), capabilitiesRow(capabilitiesText("minutes"), key, 60),
            capabilitiesRow(capabilitiesText("hours"), key, 3600)};
}

QList<QVariantMap> Capabilities::timerTimeDays() const
{
    const QString key = QStringLiteral("days");
    return {capabilitiesRow(capabilitiesText("today"), key, 0), capabilitiesRow(capabilitiesText("tomorrow"), key, 1)};
}

QList<QVariantMap> Capabilities::frameRateFrequencies() const
{
    const QString key = QStringLiteral("multiplier");
    return {capabilitiesRow(capabilitiesText("Frames per second"), key, 1),
            capabilitiesRow(capabilitiesText("Frames per minute"), key, 60)};
}

QList<QVariantMap> Capabilities::containerFormats() const
{
    const QString key = QStringLiteral("container");
    return {capabilitiesRow(QStringLiteral(".mov"), key, plat::kFileTypeQuickTimeMovie),
            capabilitiesRow(QStringLiteral(".mp4"), key, plat::kFileTypeMPEG4)};
}

QList<QVariantMap> Capabilities::outputVideoSizes() const
{
    const QString key = QStringLiteral("value");
    return {capabilitiesRow(capabilitiesText("Same as input"), key, QStringLiteral("same")),
            capabilitiesRow(capabilitiesText("¾ input size"), key, QStringLiteral("threequarter")),
            capabilitiesRow(capabilitiesText("⅔ input size"), key, QStringLiteral("twothird")),
            capabilitiesRow(capabilitiesText("½ input size"), key, QStringLiteral("half")),
            capabilitiesRow(capabilitiesText("⅓ input size"), key, QStringLiteral("third")),
            capabilitiesRow(capabilitiesText("¼ input size"), key, QStringLiteral("quarter")),
            capabilitiesRow(capabilitiesText("4K (Ultra HD)"), key, avf_AVAssetExportPreset3840x2160),
            capabilitiesRow(capabilitiesText("1080p (Full HD)"), key, kExportPreset1920x1080),
            capabilitiesRow(capabilitiesText("720p (HD)"), key, kExportPreset1280x720),
            capabilitiesRow(capabilitiesText("540p"), key, kExportPreset960x540),
            capabilitiesRow(capabilitiesText("480p"), key, kExportPreset640x480)};
}

QList<QVariantMap> Capabilities::mouseClickAnimations() const
{
    const QString key = QStringLiteral("identifier");
    return {capabilitiesRow(capabilitiesText("Halo"), key, kMouseAnimationCircleOutline),
            capabilitiesRow(capabilitiesText("Filled Circle"), key, kMouseAnimationCircleFilled),
            capabilitiesRow(capabilitiesText("Filled Square"), key, kMouseAnimationSquareFilled),
            capabilitiesRow(capabilitiesText("Stroked Square"), key, kMouseAnimationSquareOutline)};
}

namespace {
QList<QVariantMap> capabilitiesFixedRates()
{
    const QString key = QStringLiteral("value");
    QList<QVariantMap> rows;
    for (int rate : {60, 0, 55, 50, 45, 40, 35, 30, -1, 25, 20, 15, 10, 5, 1}) {
        if (rate == 0)
            rows << capabilitiesRow(QStringLiteral("59.94 fps"), key, 59.94f);
        else if (rate == -1)
            rows << capabilitiesRow(QStringLiteral("29.97 fps"), key, 29.97f);
        else
            rows << capabilitiesRow(QStringLiteral("%1 fps").arg(rate), key, rate);
    }
    return rows;
}
} // namespace

QList<QVariantMap> Capabilities::captureFrameRates() const
{
    QList<QVariantMap> rows = capabilitiesFixedRates();
    rows << capabilitiesRow(capabilitiesText("Custom..."), QStringLiteral("value"), -1);
    return rows;
}

QList<QVariantMap> Capabilities::outputFrameRates() const
{
    QList<QVariantMap> rows {capabilitiesRow(capabilitiesText("Same as input"), QStringLiteral("value"), -2)};
    rows << capabilitiesFixedRates();
    rows << capabilitiesRow(capabilitiesText("Custom..."), QStringLiteral("value"), -1);
    return rows;
}

QList<QVariantMap> Capabilities::videoCodecs() const
{
    const QString key = QStringLiteral("codec");
    QList<QVariantMap> rows {capabilitiesRow(capabilitiesText("Automatic"), key, QStringLiteral("automatic"))};
    if (QLXAVSystem::canPerformHardwareHEVCCompression())
        rows << capabilitiesRow(QStringLiteral("HEVC"), key, plat::kVideoCodecHEVC);
    rows << capabilitiesRow(QStringLiteral("H.264"), key, plat::kVideoCodecH264)
         << capabilitiesRow(QStringLiteral("JPEG"), key, plat::kVideoCodecJPEG)
         << capabilitiesRow(QStringLiteral("Apple ProRes 4444"), key, plat::kVideoCodecProRes4444)
         << capabilitiesRow(QStringLiteral("Apple ProRes 422"), key, plat::kVideoCodecProRes422);
    return rows;
}

QList<QVariantMap> Capabilities::videoCodecsForPreset(const Preset &preset) const
{
    QList<QVariantMap> rows = videoCodecs();
    if (preset.outputContainerIsQuicktime())
        return rows;
    QList<QVariantMap> kept;
    for (const QVariantMap &row : rows) {
        const QString codec = row.value(QStringLiteral("codec")).toString();
        if (codec == QLatin1String("automatic") || codec == plat::kVideoCodecH264 || codec == plat::kVideoCodecJPEG
            || codec == plat::kVideoCodecHEVC)
            kept << row;
    }
    return kept;
}

std::vector<std::shared_ptr<QLXAudioFormat>> Capabilities::outputAudioFormats() const
{
    return {QLXAudioFormat::formatWithID(plat::kAudioFormatIDLinearPCM),
            QLXAudioFormat::formatWithID(plat::kAudioFormatIDMPEG4AAC),
            QLXAudioFormat::formatWithID(plat::kAudioFormatIDAppleLossless),
            QLXAudioFormat::formatWithID(kCapabilitiesIMA4)};
}

std::vector<std::shared_ptr<QLXAudioFormat>> Capabilities::outputAudioFormatsForPreset(const Preset &preset) const
{
    if (preset.outputContainerIsMPEG4())
        return {QLXAudioFormat::formatWithID(plat::kAudioFormatIDMPEG4AAC)};
    return outputAudioFormats();
}

QList<qint64> Capabilities::outputAudioBitRatesForPreset(const Preset &preset) const
{
    const auto format = preset.outputAudioEncodingFormat();
    if (!format || format->formatID() != plat::kAudioFormatIDMPEG4AAC)
        return {0};
    plat::ErrorPtr error;
    std::vector<quint32> rates {128000, 192000, 320000};
    if (const auto listed = format->encodableBitrates(&error)) {
        rates = *listed;
    } else {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to return a set of valid bitrates for format %@",
               format->description());
    }
    const auto layout = preset.outputAudioChannelLayout();
    const quint32 minimum = QLXAudioFormat::minimumBitRateForNumberOfChannels(layout ? layout->channels() : 0);
    QList<qint64> kept;
    for (quint32 rate : rates)
        if (rate >= minimum)
            kept << rate;
    return kept;
}

QList<qint64> Capabilities::outputAudioSampleRatesForFormat(const QLXAudioFormat &format) const
{
    const QList<qint64> defaults {44100, 48000, 96000};
    if (format.isAppleLossless())
        return {48000, 96000};
    plat::ErrorPtr error;
    const auto rates = format.validSampleRates(&error);
    if (!rates) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to return a set of valid sample rates for format %@",
               format.description());
        return defaults;
    }
    if (format.isPCM() || rates->empty())
        return defaults;
    QList<qint64> list;
    for (quint32 rate : *rates)
        list << rate;
    return list;
}

// --- Devices ------------------------------------------------------------------------

std::vector<plat::ScreenPtr> Capabilities::screens() const
{
    const plat::DisplayConfigurationPtr configuration = plat::ScreenList::shared().current();
    return configuration ? configuration->screens() : std::vector<plat::ScreenPtr>();
}

bool Capabilities::canSelectScreen() const { return screens().size() > 1; }
std::vector<plat::CaptureDevicePtr> Capabilities::cameras() const { return QLXAVSystem::availableInputVideoDevices(); }
bool Capabilities::canSelectCamera() const { return !cameras().empty(); }
std::vector<plat::CaptureDevicePtr> Capabilities::iosDevices() const { return QLXAVSystem::availableiOSDevices(); }
bool Capabilities::canSelectIOSDevice() const { return !iosDevices().empty(); }
std::vector<plat::CaptureDevicePtr> Capabilities::audioInputDevices() const
{
    return QLXAVSystem::availableInputAudioDevices();
}
bool Capabilities::canSelectAudioInputDevice() const { return !audioInputDevices().empty(); }

// --- Sounds ---------------------------------------------------------------------------

Capabilities::SoundList Capabilities::scanSoundEffects()
{
    SoundList sounds;
    QStringList folders;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir(data).filePath(QStringLiteral("sounds"));
    folders << QDir(plat::Bundle::main().resourcePath()).filePath(QStringLiteral("sounds"));
    static const QStringList playable {QStringLiteral("oga"),  QStringLiteral("ogg"),  QStringLiteral("wav"),
                                       QStringLiteral("flac"), QStringLiteral("aiff"), QStringLiteral("aif")};
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!playable.contains(info.suffix().toLower()))
                continue;
            const QString name = info.completeBaseName();
            sounds.names << name;
            if (!sounds.paths.contains(name))
                sounds.paths.insert(name, info.absoluteFilePath());
        }
    }
    std::sort(sounds.names.begin(), sounds.names.end());
    return sounds;
}

QStringList Capabilities::soundEffects() const
{
    if (!m_soundsRead) {
        m_soundsRead = true;
        SoundList sounds = scanSoundEffects();
        m_soundNames = std::move(sounds.names);
        m_soundPaths = std::move(sounds.paths);
    }
    return m_soundNames;
}

QString Capabilities::pathForSoundEffect(const QString &name) const
{
    soundEffects();
    return m_soundPaths.value(name).toString();
}

// --- Applications ------------------------------------------------------------------------

QVariantMap Capabilities::appForBundleIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return {};
    const QString path = plat::Opener::desktopEntryPath(identifier);
    if (path.isEmpty())
        return {};
    const auto entry = capabilitiesReadDesktopEntry(path);
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application"))
        return {};
    QString name = entry.value(QStringLiteral("Name"));
    if (name.isEmpty())
        name = QFileInfo(path).completeBaseName();
    if (name.isEmpty())
        return {};
    QString id = identifier;
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return {{QStringLiteral("name"), name}, {QStringLiteral("location"), path}, {QStringLiteral("identifier"), id}};
}

void Capabilities::populateVideoEditingApps()
{
    m_videoEditingApps = scanVideoEditingApps(&m_defaultViewerApp);
    m_fileManagerID = capabilitiesDefaultHandler(QStringLiteral("inode/directory"));
}

QList<QVariantMap> Capabilities::scanVideoEditingApps(QVariantMap *defaultViewer)
{
    QStringList identifiers;
    const auto add = [&identifiers](const QString &id) {
        if (!id.isEmpty() && !identifiers.contains(id))
            identifiers << id;
    };
    // The default movie handler is asked once per run (every new preset names it).
    const QString viewer = capabilitiesDefaultHandler(QStringLiteral("video/quicktime"));
    if (defaultViewer)
        *defaultViewer = appForBundleIdentifier(viewer);
    add(capabilitiesDefaultHandler(QStringLiteral("inode/directory")));
    add(viewer);
    add(kCapabilitiesSiblingProduct);
    for (const QString &folder : capabilitiesApplicationFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const auto entry = capabilitiesReadDesktopEntry(path);
            const QStringList types =
                entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (!types.contains(QStringLiteral("video/quicktime")) && !types.contains(QStringLiteral("video/mp4")))
                continue;
            QString id = QDir(folder).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            id.chop(8);
            add(id);
        }
    }
    QList<QVariantMap> apps;
    for (const QString &id : identifiers)
        if (const QVariantMap app = appForBundleIdentifier(id); !app.isEmpty())
            apps << app;
    return apps;
}

QList<QVariantMap> Capabilities::videoEditingApps() const { return m_videoEditingApps; }

void Capabilities::setVideoEditingApps(const QList<QVariantMap> &apps)
{
    willChange(QStringLiteral("videoEditingApps"));
    m_videoEditingApps = apps;
    didChange(QStringLiteral("videoEditingApps"));
}

QVariantMap Capabilities::defaultVideoViewerApp() const
{
    if (!m_defaultViewerApp.isEmpty())
        return m_defaultViewerApp;
    return m_videoEditingApps.isEmpty() ? QVariantMap() : m_videoEditingApps.first();
}

QString Capabilities::defaultVideoSharingServiceTitle() const
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty() ? QString() : QStringLiteral("Mail");
}

std::vector<plat::SharingServicePtr> Capabilities::videoSharingServices() const
{
    return SharingManager::sharedManager()->videoSharingServices();
}

plat::SharingServicePtr Capabilities::defaultVideoSharingService() const
{
    return plat::SharingService::sharingServiceNamed(plat::kSharingServiceNameComposeEmail);
}

namespace {

// The desktop's settings programs that open on a named page, tried in order:
// (program, arguments for the online accounts page, for the sharing page).
struct CapabilitiesSettingsProgram
{
    const char *program;
    const char *accountsPage;
    const char *sharingPage; // null: the program has no such page
};
constexpr CapabilitiesSettingsProgram kCapabilitiesSettingsPrograms[] = {
    {"gnome-control-center", "online-accounts", "sharing"},
    {"systemsettings", "kcm_kaccounts", nullptr},
};

// Starts the first installed settings program that has the page; false when
// none was started.
bool capabilitiesOpenSettingsPage(bool accounts)
{
    for (const CapabilitiesSettingsProgram &entry : kCapabilitiesSettingsPrograms) {
        const char *page = accounts ? entry.accountsPage : entry.sharingPage;
        if (!page)
            continue;
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(entry.program));
        if (!program.isEmpty() && QProcess::startDetached(program, {QString::fromLatin1(page)}))
            return true;
    }
    return false;
}

} // namespace

bool Capabilities::openInternetAccounts()
{
    if (capabilitiesOpenSettingsPage(true))
        return true;
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Failed to open internet accounts: %@",
           QStringLiteral("the desktop has no settings page for online accounts"));
    return false;
}

bool Capabilities::openShareMenuExtensions()
{
    if (capabilitiesOpenSettingsPage(false))
        return true;
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Failed to open extensions: %@",
           QStringLiteral("the desktop has no settings page for sharing"));
    return false;
}

QString Capabilities::verifyMouseClickAnimationIdentifier(const QString &identifier)
{
    if (!identifier.isEmpty() && MouseAnimationManager::animationImageExists(identifier))
        return identifier;
    return kMouseAnimationCircleOutline;
}

bool Capabilities::openFileWithApp(const QString &path, const QVariantMap &app) const
{
    if (path.isEmpty()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Didn't try to open nil file");
        return false;
    }
    // The file manager shows the movie selected rather than opening it.
    const QString identifier = app.value(QStringLiteral("identifier")).toString();
    if (!identifier.isEmpty() && identifier == m_fileManagerID)
        return plat::Opener::shared()->revealInFileManager({path});
    const QString location = app.value(QStringLiteral("location")).toString();
    if (location.isEmpty())
        return false;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Open %@ using app named %@", path,
           app.value(QStringLiteral("name")).toString());
    // The chosen entry itself, never another application of the same name.
    return plat::Opener::shared()->openFileWithApplication(path, location);
}

// --- Key-value ----------------------------------------------------------------------------

QStringList Capabilities::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    if (const QStringList *keys = propertyTable()->dependencies(key))
        return *keys;
    return {};
}

const plat::PropertyTable *Capabilities::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        const auto ids = [](const std::vector<plat::CaptureDevicePtr> &devices) {
            QStringList list;
            for (const auto &device : devices)
                list << device->uniqueID();
            return QVariant(list);
        };
        t.add<Capabilities>(QStringLiteral("cameras"), [ids](const Capabilities &c) { return ids(c.cameras()); });
        t.add<Capabilities>(QStringLiteral("iosDevices"), [ids](const Capabilities &c) { return ids(c.iosDevices()); });
        t.add<Capabilities>(QStringLiteral("audioInputDevices"),
                            [ids](const Capabilities &c) { return ids(c.audioInputDevices()); });
        t.add<Capabilities>(QStringLiteral("canSelectCamera"),
                            [](const Capabilities &c) { return QVariant(c.canSelectCamera()); });
        t.add<Capabilities>(QStringLiteral("canSelectIOSDevice"),
                            [](const Capabilities &c) { return QVariant(c.canSelectIOSDevice()); });
        t.add<Capabilities>(QStringLiteral("canSelectAudioInputDevice"),
                            [](const Capabilities &c) { return QVariant(c.canSelectAudioInputDevice()); });
        t.add<Capabilities>(QStringLiteral("canSelectScreen"),
                            [](const Capabilities &c) { return QVariant(c.canSelectScreen()); });
        t.dependsOn(QStringLiteral("canSelectScreen"), {"screens"})
            .dependsOn(QStringLiteral("canSelectCamera"), {"cameras"})
            .dependsOn(QStringLiteral("canSelectAudioInputDevice"), {"audioInputDevices"})
            .dependsOn(QStringLiteral("canSelectIOSDevice"), {"iosDevices"});
        return t;
    }();
    return &table;
}
