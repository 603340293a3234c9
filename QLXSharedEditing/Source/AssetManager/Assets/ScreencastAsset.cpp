#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"

#include "QLXSharedEditing/Source/Visualization/KeyboardAnimationManager.h"
#include "QLXSharedEditing/Source/Visualization/MouseAnimationManager.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorManager.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <algorithm>
#include <limits>

const QString ScreencastAsset::kArchiveClassName = QStringLiteral("ScreencastAsset");
const QString ScreencastAsset::kMetadataKey = QStringLiteral("_metadata");
const QString ScreencastAsset::kMetadataExtension = QStringLiteral("metadata");

namespace screencast_asset_detail {

[[maybe_unused]] const bool kScreencastAssetArchiveClassRegistered =
    // Literal names: the constants of other files may not be made yet while
    // the library's statics run.
    plat::ArchiveClassRegistry::shared().registerClass<ScreencastAsset>(QStringLiteral("ScreencastAsset"),
                                                                        QStringLiteral("Asset"));

// Mouse-button presses of the recorded input: left, right and other buttons.
constexpr std::uint64_t kLeftMouseDown = 1;
constexpr std::uint64_t kRightMouseDown = 3;
constexpr std::uint64_t kOtherMouseDown = 25;

} // namespace screencast_asset_detail

using namespace screencast_asset_detail;

std::shared_ptr<ScreencastAsset> ScreencastAsset::assetWithAVAsset(const plat::MediaAssetPtr &avasset,
                                                                   const std::shared_ptr<MetadataRecorder> &metadata)
{
    return std::make_shared<ScreencastAsset>(avasset, metadata);
}

std::shared_ptr<ScreencastAsset> ScreencastAsset::assetWithAVAsset(const plat::MediaAssetPtr &)
{
    plat::Exception::raise(QStringLiteral("BadCall"), "Please call using the method that also takes metadata");
}

ScreencastAsset::ScreencastAsset(const plat::MediaAssetPtr &avasset, const std::shared_ptr<MetadataRecorder> &metadata)
    : Asset(avasset)
{
    setMetadata(metadata);
}

ScreencastAsset::ScreencastAsset() = default;

ScreencastAsset::~ScreencastAsset() = default;

QString ScreencastAsset::metadataURLForAssetURL(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    return QDir(info.path()).filePath(info.completeBaseName() + QLatin1Char('.') + kMetadataExtension);
}

QString ScreencastAsset::metadataURL() const { return metadataURLForAssetURL(URL()); }

bool ScreencastAsset::metadataExistsForAssetURL(const QString &path)
{
    const QString side = metadataURLForAssetURL(path);
    if (side.isEmpty())
        return false;
    const QFileInfo info(side);
    return info.exists() && !info.isDir();
}

bool ScreencastAsset::metadataExistsForAVURLAsset(const plat::MediaAssetPtr &avasset)
{
    return avasset && metadataExistsForAssetURL(avasset->path());
}

std::shared_ptr<MetadataRecorder> ScreencastAsset::loadAndVerifyMetadataFrom(const plat::MediaAssetPtr &avasset)
{
    if (!metadataExistsForAVURLAsset(avasset))
        return nullptr;
    plat::ErrorPtr error;
    return plat::KeyedUnarchiver::unarchiveObjectOfClassWithFile<MetadataRecorder>(
        metadataURLForAssetURL(avasset->path()), &error);
}

bool ScreencastAsset::saveScreencastMetadata(plat::ErrorPtr *error) const
{
    const std::shared_ptr<MetadataRecorder> recorder = metadata();
    if (!recorder)
        return ErrorDomain::setError(error, "Can't save the metadata - the asset %@ doesn't have any", description()),
               false;
    const QString side = metadataURL();
    if (side.isEmpty())
        return ErrorDomain::setError(error, "Can't save the metadata - the asset %@ didn't return a metadataURL",
                                     description()),
               false;
    plat::ErrorPtr archiveError;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(recorder, &archiveError);
    if (data.isEmpty())
        return ErrorDomain::setErrorCausedBy(error, archiveError,
                                             "Unable to save the metadata for the screencast asset %@", description()),
               false;
    // The old side file stays until the new one is complete.
    QSaveFile file(side);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return ErrorDomain::setError(error, "Unable to save the metadata for the screencast asset to %@: %@", side,
                                     reason),
               false;
    }
    return true;
}

std::shared_ptr<MetadataRecorder> ScreencastAsset::metadata() const
{
    std::lock_guard lock(m_metadataMutex);
    return m_metadata;
}

void ScreencastAsset::setMetadata(const std::shared_ptr<MetadataRecorder> &metadata)
{
    // Made outside the lock: a manager reads the recorder on its own queue.
    std::shared_ptr<KeyboardAnimationManager> keypresses = metadata
                                                               ? KeyboardAnimationManager::managerWithMetadata(metadata)
                                                               : nullptr;
    std::lock_guard lock(m_metadataMutex);
    m_metadata = metadata;
    m_mouseAnimationManager.reset();
    m_mouseCursorManager.reset();
    m_keyboardAnimationManager = std::move(keypresses);
}

template <class Manager>
std::shared_ptr<Manager> ScreencastAsset::managerOfCurrentRecording(
    std::shared_ptr<Manager> ScreencastAsset::*slot,
    const std::function<std::shared_ptr<Manager>(const std::shared_ptr<MetadataRecorder> &)> &make)
{
    std::shared_ptr<MetadataRecorder> recorder;
    {
        std::lock_guard lock(m_metadataMutex);
        if (this->*slot || !m_metadata)
            return this->*slot;
        recorder = m_metadata;
    }
    std::shared_ptr<Manager> made = make(recorder);
    std::lock_guard lock(m_metadataMutex);
    // The first one made for the current recorder wins; one made for a
    // recorder replaced meanwhile is dropped.
    if (!(this->*slot) && m_metadata == recorder)
        this->*slot = std::move(made);
    return this->*slot;
}

std::shared_ptr<MouseAnimationManager> ScreencastAsset::mouseAnimationManager()
{
    return managerOfCurrentRecording<MouseAnimationManager>(
        &ScreencastAsset::m_mouseAnimationManager, [](const std::shared_ptr<MetadataRecorder> &recorder) {
            return std::make_shared<MouseAnimationManager>(recorder);
        });
}

std::shared_ptr<KeyboardAnimationManager> ScreencastAsset::keyboardAnimationManager()
{
    return managerOfCurrentRecording<KeyboardAnimationManager>(
        &ScreencastAsset::m_keyboardAnimationManager, [](const std::shared_ptr<MetadataRecorder> &recorder) {
            return KeyboardAnimationManager::managerWithMetadata(recorder);
        });
}

std::shared_ptr<MouseCursorManager> ScreencastAsset::mouseCursorManager()
{
    return managerOfCurrentRecording<MouseCursorManager>(&ScreencastAsset::m_mouseCursorManager,
                                                         [](const std::shared_ptr<MetadataRecorder> &recorder) {
                                                             return std::make_shared<MouseCursorManager>(recorder);
                                                         });
}

QRectF ScreencastAsset::mouseEventBoundingBox() const
{
    const std::shared_ptr<MetadataRecorder> recorder = metadata();
    const std::optional<MetadataRecorder::EventList> events = recorder ? recorder->copyOfEvents() : std::nullopt;
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    bool any = false;
    for (const auto &event : events.value_or(MetadataRecorder::EventList {})) {
        if (!event)
            continue;
        const std::uint64_t type = event->type();
        if (type != kLeftMouseDown && type != kRightMouseDown && type != kOtherMouseDown)
            continue;
        const QPointF at = event->locationOnScreen();
        minX = std::min(minX, at.x());
        minY = std::min(minY, at.y());
        maxX = std::max(maxX, at.x());
        maxY = std::max(maxY, at.y());
        any = true;
    }
    if (!any)
        return {};
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

QString ScreencastAsset::readableName() const { return QCoreApplication::translate("ScreencastAsset", "Screencast"); }

QStringList ScreencastAsset::urlsForAsset() const
{
    QStringList urls = Asset::urlsForAsset();
    const QString side = metadataURL();
    if (!side.isEmpty())
        urls.append(side);
    return urls;
}

void ScreencastAsset::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    Asset::encodeWithCoder(coder);
    coder.encodeObject(metadata(), kMetadataKey);
}

bool ScreencastAsset::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!Asset::initWithCoder(coder))
        return false;
    setMetadata(coder.decodeObjectOfClass<MetadataRecorder>(kMetadataKey));
    return true;
}
