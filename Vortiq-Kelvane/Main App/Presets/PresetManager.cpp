#include "Presets/PresetManager.h"

#include "Presets/BuiltInPresetFarm.h"
#include "Presets/PresetFolders.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyTable.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <mutex>
#include <optional>

const QString kPresetManagerProblemNotification = QStringLiteral("PresetManagerProblemNotification");
const QString PresetManager::kClassName = QStringLiteral("PresetManager");

namespace {

[[maybe_unused]] const bool kPresetManagerClassRegistered = plat::registerArchiveClassWhenLoaded<PresetManager>(
    PresetManager::kClassName, plat::ArchiveClassRegistry::kRootClassName,
    [] { return std::make_shared<PresetManager>(); });

const QString kPresetManagerPresetsKey = QStringLiteral("presets");
const QString kPresetManagerSelectedKey = QStringLiteral("selectedPresetIndex");
const QString kPresetManagerDefaultKey = QStringLiteral("defaultPresetIndex");

std::recursive_mutex &presetManagerLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Never destroyed: at exit the presets' projects would be torn down after the
// per-thread state their change announcements use is gone.
std::shared_ptr<PresetManager> &presetManagerShared()
{
    static auto *shared = new std::shared_ptr<PresetManager>;
    return *shared;
}

// The presets' writer: one serial queue for the process, and the newest
// archive waiting for it (one it replaces is never written). Archives reach
// it encoded but not yet written as bytes: the writer writes and frees them.
// Never destroyed, as the shared manager.
struct PresetsWriter
{
    struct Waiting
    {
        plat::EncodedArchive archive;
        QString path;
    };
    const std::shared_ptr<plat::DispatchQueue> queue = plat::DispatchQueue::createSerial(
        QStringLiteral("com.qlx.kelvane.presets.writer"));
    std::mutex mutex; // a leaf, held only to put or take `waiting`
    std::optional<Waiting> waiting;
};

PresetsWriter &presetsWriter()
{
    static auto *writer = new PresetsWriter;
    return *writer;
}

} // namespace

PresetManagerDelegate::~PresetManagerDelegate() = default;

PresetManager::PresetManager() = default;

PresetManager::~PresetManager()
{
    for (plat::ObservationToken &token : m_nameObservations)
        token.cancel();
}

// --- The shared manager ------------------------------------------------------------

PresetManager &PresetManager::sharedManager()
{
    std::lock_guard<std::recursive_mutex> lock(presetManagerLock());
    auto &shared = presetManagerShared();
    if (!shared)
        shared = makeSharedManager();
    return *shared;
}

PresetManager *PresetManager::existingSharedManager()
{
    std::lock_guard<std::recursive_mutex> lock(presetManagerLock());
    return presetManagerShared().get();
}

void PresetManager::resetSharedManagerForTesting()
{
    std::shared_ptr<PresetManager> old;
    {
        std::lock_guard<std::recursive_mutex> lock(presetManagerLock());
        old.swap(presetManagerShared());
    }
}

QString PresetManager::presetsFile()
{
    const QString folder = PresetFolders::vortiqApplicationSupportPath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("presets"));
}

std::shared_ptr<PresetManager> PresetManager::managerFromFile(const QString &path, plat::ErrorPtr *error)
{
    QStringList classes = Preset::archiveClasses();
    classes.prepend(kClassName);
    const QVariant root = plat::KeyedUnarchiver::unarchiveObjectWithFile(path, classes, error);
    auto manager = plat::objectFromVariant<PresetManager>(root);
    if (!manager && error && !*error && root.isValid())
        *error = plat::Error::make(kClassName, 1, QStringLiteral("The presets file holds no list of presets."));
    return manager;
}

void PresetManager::reportProblem(const QString &message, const plat::ErrorPtr &error, const QString &path)
{
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "%@ (%@): %@", message, path, error);
    QVariantMap info {{QStringLiteral("message"), message}, {QStringLiteral("path"), path}};
    if (error)
        info.insert(QStringLiteral("error"), QVariant::fromValue(error));
    const auto post = [info] {
        plat::NotificationCenter::defaultCenter().post(kPresetManagerProblemNotification, {}, info);
    };
    plat::DispatchQueue::main()->async(post);
}

bool PresetManager::keepDamagedFileAside(const QString &path, const plat::ErrorPtr &error)
{
    const QString aside = path + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = aside;
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = aside + QStringLiteral("-%1").arg(n);
    if (!QFile::rename(path, kept))
        return false;
    reportProblem(QCoreApplication::translate("PresetManager",
                                              "Your presets could not be read. The file was kept as %1 and "
                                              "the built-in presets were restored.")
                      .arg(QFileInfo(kept).fileName()),
                  error, kept);
    return true;
}

std::shared_ptr<PresetManager> PresetManager::makeSharedManager()
{
    std::shared_ptr<PresetManager> manager;
    QString unkeptDamagedFile;
    const QString path = presetsFile();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        plat::ErrorPtr error;
        manager = managerFromFile(path, &error);
        if (!manager && error) {
            // Never overwrite what the user made: keep the unreadable file
            // aside. A folder that refuses it (read-only) leaves the file
            // where it is, and no save replaces it until it is kept aside.
            if (!keepDamagedFileAside(path, error)) {
                unkeptDamagedFile = path;
                reportProblem(QCoreApplication::translate("PresetManager",
                                                          "Your presets could not be read, and the file could not be "
                                                          "kept aside: it was left as it was. The built-in presets "
                                                          "are used."),
                              error, path);
            }
        }
    }
    if (!manager)
        manager = std::make_shared<PresetManager>();
    manager->m_unkeptDamagedFile = unkeptDamagedFile;
    if (manager->m_presets.empty()) {
        manager->addBuiltInPresets();
        const PresetPtr first = manager->m_presets.empty() ? nullptr : manager->m_presets.front();
        manager->setSelectedPreset(first);
        manager->setDefaultPreset(first);
        manager->savePresets();
    }
    return manager;
}

// --- The list ------------------------------------------------------------------------

std::vector<PresetPtr> PresetManager::presets() const { return m_presets; }

qsizetype PresetManager::indexOf(const PresetPtr &preset) const
{
    const auto it = std::find(m_presets.begin(), m_presets.end(), preset);
    return it == m_presets.end() ? -1 : static_cast<qsizetype>(it - m_presets.begin());
}

void PresetManager::didChangePresets()
{
    didChange(QStringLiteral("presets"));
    if (m_delegate)
        m_delegate->presetManagerDidChangePresets(*this);
}

void PresetManager::watchName(const PresetPtr &preset)
{
    const std::weak_ptr<PresetManager> weakSelf = weak_from_this();
    m_nameObservations.push_back(
        preset->observe(QStringLiteral("name"), plat::ObservingOption::New, [weakSelf](const plat::KeyValueChange &) {
            if (const auto self = weakSelf.lock())
                self->scheduleSave();
        }));
}

void PresetManager::addPreset(const PresetPtr &preset) { addPreset(preset, static_cast<qsizetype>(m_presets.size())); }

void PresetManager::addPreset(const PresetPtr &preset, qsizetype index)
{
    if (!preset || indexOf(preset) >= 0)
        return;
    index = qBound<qsizetype>(0, index, static_cast<qsizetype>(m_presets.size()));
    willChange(QStringLiteral("presets"));
    preset->activate();
    m_presets.insert(m_presets.begin() + index, preset);
    watchName(preset);
    if (!m_defaultPreset)
        m_defaultPreset = preset;
    didChangePresets();
    scheduleSave();
}

void PresetManager::addBuiltInPresets()
{
    const Preset::DeviceSnapshot devices; // one look at the devices for every built-in preset
    willChange(QStringLiteral("presets"));
    for (const PresetPtr &preset : BuiltInPresetFarm::builtInPresets()) {
        preset->activate();
        m_presets.push_back(preset);
        watchName(preset);
    }
    if (!m_defaultPreset && !m_presets.empty())
        m_defaultPreset = m_presets.front();
    didChangePresets();
    scheduleSave();
}

void PresetManager::movePreset(const PresetPtr &preset, qsizetype dropIndex)
{
    const qsizetype position = indexOf(preset);
    willChange(QStringLiteral("presets"));
    if (position >= 0) {
        m_presets.erase(m_presets.begin() + position);
        qsizetype target = dropIndex <= position ? dropIndex : dropIndex - 1;
        target = qBound<qsizetype>(0, target, static_cast<qsizetype>(m_presets.size()));
        m_presets.insert(m_presets.begin() + target, preset);
    }
    didChangePresets();
    scheduleSave();
}

void PresetManager::removePreset(const PresetPtr &preset)
{
    if (m_presets.size() < 2)
        return;
    const qsizetype position = indexOf(preset);
    const qsizetype neighbour = position > 0 ? position - 1 : 0;
    willChange(QStringLiteral("presets"));
    if (position >= 0)
        m_presets.erase(m_presets.begin() + position);
    didChange(QStringLiteral("presets"));
    const auto atNeighbour = [&]() -> PresetPtr {
        return neighbour < static_cast<qsizetype>(m_presets.size()) ? m_presets[static_cast<std::size_t>(neighbour)]
                                                                    : nullptr;
    };
    if (position >= 0 && preset == m_selectedPreset)
        setSelectedPreset(atNeighbour());
    if (position >= 0 && preset == m_defaultPreset)
        setDefaultPreset(atNeighbour());
    if (m_delegate) {
        m_delegate->presetManagerDidChangePresets(*this);
        m_delegate->presetManagerDidChangeSelectedPreset(*this);
    }
    if (position >= 0)
        scheduleSave();
}

void PresetManager::setSelectedPreset(const PresetPtr &preset)
{
    if (preset == m_selectedPreset)
        return;
    willChange(QStringLiteral("selectedPreset"));
    if (m_selectedPreset)
        m_selectedPreset->presetBeingUnselected();
    m_selectedPreset = preset;
    if (m_selectedPreset)
        m_selectedPreset->presetBeingSelected();
    didChange(QStringLiteral("selectedPreset"));
    if (m_delegate)
        m_delegate->presetManagerDidChangeSelectedPreset(*this);
    savePresetsSoon();
}

void PresetManager::setDefaultPreset(const PresetPtr &preset)
{
    if (preset == m_defaultPreset)
        return;
    const PresetPtr old = m_defaultPreset;
    const QString key = QStringLiteral("isDefault");
    plat::DispatchQueue::main()->async([old, preset, key] {
        if (old)
            old->willChange(key);
        if (preset)
            preset->willChange(key);
    });
    willChange(QStringLiteral("defaultPreset"));
    m_defaultPreset = preset;
    didChange(QStringLiteral("defaultPreset"));
    plat::DispatchQueue::main()->async([old, preset, key] {
        if (old)
            old->didChange(key);
        if (preset)
            preset->didChange(key);
    });
    scheduleSave();
}

// --- Saving ---------------------------------------------------------------------------

void PresetManager::scheduleSave()
{
    if (m_savePending)
        return;
    m_savePending = true;
    const std::weak_ptr<PresetManager> weakSelf = weak_from_this();
    plat::DispatchQueue::main()->async([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self || !self->m_savePending)
            return;
        self->savePresetsSoon();
    });
}

void PresetManager::reportSaveFailure(const plat::ErrorPtr &error, const QString &path)
{
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error saving presets to file");
    reportProblem(QCoreApplication::translate("PresetManager", "Your presets could not be saved."), error, path);
}

plat::EncodedArchive PresetManager::archiveForSaving(const QString &path, plat::ErrorPtr *error)
{
    m_savePending = false;
    plat::ErrorPtr failure;
    plat::EncodedArchive archive;
    if (!m_unkeptDamagedFile.isEmpty()) {
        if (!QFileInfo::exists(m_unkeptDamagedFile) || keepDamagedFileAside(m_unkeptDamagedFile, nullptr))
            m_unkeptDamagedFile.clear();
        else
            failure = plat::Error::make(
                kClassName, 3,
                QStringLiteral("The unreadable presets file %1 could not be kept aside.").arg(m_unkeptDamagedFile));
    }
    if (failure) {
        // Nothing is written over the unreadable file.
    } else if (path.isEmpty()) {
        failure = plat::Error::make(kClassName, 2, QStringLiteral("The support folder cannot be made."));
    } else {
        // Archived from a snapshot owned here: the manager itself may be a
        // plain object (not shared) in tests.
        auto snapshot = std::make_shared<PresetManager>();
        snapshot->m_presets = m_presets;
        snapshot->m_selectedPreset = m_selectedPreset;
        snapshot->m_defaultPreset = m_defaultPreset;
        archive = plat::EncodedArchive::withRootObject(snapshot, &failure);
    }
    if (archive.isEmpty()) {
        reportSaveFailure(failure, path);
        if (error)
            *error = failure;
    }
    return archive;
}

bool PresetManager::savePresets(plat::ErrorPtr *error)
{
    const QString path = presetsFile();
    plat::ErrorPtr failure;
    plat::EncodedArchive archive = archiveForSaving(path, &failure);
    if (archive.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    // Through the writer, after every save handed to it before this one.
    bool saved = false;
    presetsWriter().queue->sync([&] {
        saved = plat::KeyedArchiver::writeArchiveData(archive.data(), path, &failure);
        archive = plat::EncodedArchive(); // freed there too
    });
    if (!saved) {
        reportSaveFailure(failure, path);
        if (error)
            *error = failure;
        return false;
    }
    ++m_saveCount;
    return true;
}

bool PresetManager::savePresetsSoon()
{
    const QString path = presetsFile();
    plat::EncodedArchive archive = archiveForSaving(path, nullptr);
    if (archive.isEmpty())
        return false;
    PresetsWriter &writer = presetsWriter();
    std::optional<PresetsWriter::Waiting> replaced; // an older one still waiting is never written
    {
        std::lock_guard<std::mutex> lock(writer.mutex);
        replaced.swap(writer.waiting);
        writer.waiting = PresetsWriter::Waiting {std::move(archive), path};
    }
    replaced.reset(); // freed outside the lock
    writer.queue->async([] {
        PresetsWriter &writer = presetsWriter();
        std::optional<PresetsWriter::Waiting> next;
        {
            std::lock_guard<std::mutex> lock(writer.mutex);
            next.swap(writer.waiting);
        }
        if (!next)
            return; // written by an earlier block
        plat::ErrorPtr failure;
        if (!plat::KeyedArchiver::writeArchiveData(next->archive.data(), next->path, &failure)) {
            reportSaveFailure(failure, next->path);
        }
    });
    ++m_saveCount;
    return true;
}

void PresetManager::finishSaving()
{
    if (m_savePending)
        savePresets();
    waitForPendingWrites();
}

void PresetManager::waitForPendingWrites()
{
    presetsWriter().queue->sync([] {});
}

void PresetManager::runOnWriterForTesting(std::function<void()> block)
{
    presetsWriter().queue->async(std::move(block));
}

// --- Archive ----------------------------------------------------------------------------

void PresetManager::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeObjectSet(m_presets, kPresetManagerPresetsKey);
    const qsizetype selected = indexOf(m_selectedPreset);
    const qsizetype def = indexOf(m_defaultPreset);
    coder.encodeInt64(m_selectedPreset && selected >= 0 ? selected : kNotFound, kPresetManagerSelectedKey);
    coder.encodeInt64(m_defaultPreset && def >= 0 ? def : kNotFound, kPresetManagerDefaultKey);
}

bool PresetManager::initWithCoder(plat::KeyedUnarchiver &coder)
{
    const Preset::DeviceSnapshot devices; // one look at the devices for every preset
    const QVariantList members = coder.decodeSet(kPresetManagerPresetsKey, Preset::archiveClasses());
    for (const QVariant &member : members)
        if (auto preset = plat::objectFromVariant<Preset>(member); preset && indexOf(preset) < 0)
            m_presets.push_back(preset);
    for (const PresetPtr &preset : m_presets) {
        preset->activate();
        watchName(preset);
    }
    // An index outside the list (only a foreign file can hold one) selects the first.
    const auto presetAt = [this](qint64 index) -> PresetPtr {
        if (m_presets.empty())
            return nullptr;
        if (index >= 0 && index < static_cast<qint64>(m_presets.size()))
            return m_presets[static_cast<std::size_t>(index)];
        return m_presets.front();
    };
    m_selectedPreset = presetAt(coder.decodeInt64(kPresetManagerSelectedKey));
    if (m_selectedPreset)
        m_selectedPreset->presetBeingSelected();
    m_defaultPreset = presetAt(coder.decodeInt64(kPresetManagerDefaultKey));
    return true;
}

const plat::PropertyTable *PresetManager::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<PresetManager>(QStringLiteral("presets"), [](const PresetManager &m) {
            QVariantList list;
            for (const PresetPtr &preset : m.presets())
                list.append(QVariant::fromValue(plat::ObservablePtr(preset)));
            return QVariant(list);
        });
        t.add<PresetManager>(QStringLiteral("selectedPreset"), [](const PresetManager &m) {
            return QVariant::fromValue(plat::ObservablePtr(m.selectedPreset()));
        });
        t.add<PresetManager>(QStringLiteral("defaultPreset"), [](const PresetManager &m) {
            return QVariant::fromValue(plat::ObservablePtr(m.defaultPreset()));
        });
        return t;
    }();
    return &table;
}
