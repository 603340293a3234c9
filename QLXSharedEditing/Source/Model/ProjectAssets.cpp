// The project's asset manager: following its asset list and resolution,
// resolving the project's assets, and what the project shows of its folder.
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QFileInfo>

#include <cmath>

void Project::setAssetManager(const std::shared_ptr<AssetManager> &assetManager)
{
    if (auto previous = m_observedManager.lock()) {
        previous->removeObserver(this, AssetManager::kAssetsDictionaryKey);
        previous->removeObserver(this, AssetManager::kResolutionInProgressKey);
    }
    GroupSegment::setAssetManager(assetManager);
    m_observedManager = assetManager;
    if (!assetManager)
        return;
    std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
    auto announceOnMain = [weakSelf](const QString &key) {
        Serializer::asyncOnMain([weakSelf, key] {
            if (auto self = weakSelf.lock())
                plat::ChangeScope::announce(*self, key);
        });
    };
    assetManager->addObserver(
        this, AssetManager::kAssetsDictionaryKey, plat::ObservingOption::New,
        [announceOnMain](const plat::KeyValueChange &) { announceOnMain(QStringLiteral("formattedSize")); });
    assetManager->addObserver(
        this, AssetManager::kResolutionInProgressKey, plat::ObservingOption::New,
        [announceOnMain](const plat::KeyValueChange &) { announceOnMain(QStringLiteral("resolutionInProgress")); });
}

bool Project::resolveAssetsWithCompletionHandler(const ResolutionHandler &handler)
{
    std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
    return GroupSegment::resolveAssetsWithCompletionHandler(
        [weakSelf, handler](bool success, const plat::ErrorPtr &error, const QVariantMap &result) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            self->m_awaitingAssetResolution = false;
            if (self->m_upgradePropertiesAfterAssetResolution.exchange(false))
                self->upgradePropertiesAfterFirstAssetResolution();
            if (!success) {
                if (handler)
                    handler(false, error, result);
                return;
            }
            if (self->shouldRecomputeCanvasSize())
                self->setProjectCanvasSizeToRecordedScreenSize();
            if (const auto state = self->uiState())
                state->migrateUnarchivedPropertiesAfterProjectResolution();
            const auto manager = self->assetManagerWithNoExceptions();
            if (!manager) {
                if (handler)
                    handler(true, error, result);
                return;
            }
            manager->loadOtherAssetsFromAssetsFolderCallHandlerAsycOnMain(
                true, [weakSelf, handler, error](bool loaded, const QVariantMap &unused,
                                                 const QMap<QString, plat::ErrorPtr> &, const plat::ErrorPtr &) {
                    auto project = weakSelf.lock();
                    if (!project)
                        return;
                    project->listenToSegments();
                    project->dumpOutProjectState();
                    if (handler)
                        handler(loaded, error, unused);
                });
        });
}

bool Project::resolutionInProgress() const
{
    if (m_isWithinInitWithCoder || m_awaitingAssetResolution)
        return true;
    const auto manager = assetManagerWithNoExceptions();
    return manager && manager->resolutionInProgress();
}

QString Project::location() const
{
    const auto manager = assetManagerWithNoExceptions();
    return manager ? manager->baseProjectFolder() : QString();
}

QString Project::infoFolderLocation() const { return QFileInfo(location()).path(); }

QString Project::infoName() const { return QFileInfo(location()).completeBaseName(); }

QString Project::formattedSizeForMegabytes(float megabytes)
{
    if (megabytes < 1)
        return QString::asprintf("%2.2fKb", double(megabytes) * 1024);
    if (megabytes > 1000)
        return QString::asprintf("%2.2fGb", double(megabytes) / 1024);
    return QString::asprintf("%2.2fMb", double(megabytes));
}

QString Project::formattedSize() const
{
    const auto manager = assetManagerWithNoExceptions();
    return formattedSizeForMegabytes(manager ? manager->sizeInMB() : 0.0f);
}

QStringList Project::keyPathsForValuesAffectingKey(const QString &key)
{
    static const QStringList cropParts {QStringLiteral("cropRectOriginX"), QStringLiteral("cropRectOriginY"),
                                        QStringLiteral("cropRectWidth"), QStringLiteral("cropRectHeight")};
    if (cropParts.contains(key))
        return {kProjectCropRect};
    if (key == QStringLiteral("recordedScreenBackingScale"))
        return {kProjectCropRect, kProjectCanvasSize};
    if (key == QStringLiteral("infoName") || key == QStringLiteral("infoFolderLocation"))
        return {QStringLiteral("location")};
    if (key == kProjectPublicationHistory)
        return {kProjectMutablePublicationHistory};
    if (key == QStringLiteral("resolutionInProgress"))
        return {QStringLiteral("isWithinInitWithCoder")};
    return {};
}

QStringList Project::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    const QStringList own = keyPathsForValuesAffectingKey(key);
    return own.isEmpty() ? GroupSegment::keyPathsForValuesAffectingValueForKey(key) : own;
}

void Project::addProjectPropertiesObserver(const std::shared_ptr<ProjectPropertiesObserver> &observer)
{
    if (!observer)
        return;
    // One registration per observer, however often it asks.
    removeProjectPropertiesObserver(observer.get());
    std::weak_ptr<ProjectPropertiesObserver> weakObserver = observer;
    std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
    for (const QString &key : observableProjectProperties()) {
        addObserver(observer.get(), key, plat::ObservingOption::New,
                    [weakObserver, weakSelf, key](const plat::KeyValueChange &change) {
                        const auto told = weakObserver.lock();
                        const auto self = weakSelf.lock();
                        if (told && self)
                            told->observeValueForKeyPath(key, *self, change);
                    });
    }
}

void Project::removeProjectPropertiesObserver(const ProjectPropertiesObserver *observer)
{
    if (!observer)
        return;
    for (const QString &key : observableProjectProperties())
        removeObserver(observer, key);
}

QString Project::dumpSizingInformation() const
{
    QStringList lines;
    const auto canvas = projectCanvasSize();
    const auto sizeText = [](const QSizeF &size) {
        return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
    };
    lines << QStringLiteral("Project info");
    lines << plat::format(" - Canvas size points: %@, pixels: %@",
                          canvas ? sizeText(canvas->sizeInPoints()) : QString(),
                          canvas ? sizeText(canvas->sizeInPixels()) : QString());
    lines << plat::format(" - Canvas info: %@", canvas ? canvas->description() : QStringLiteral("(none)"));
    lines << QStringLiteral("Segment Info");
    for (const SegmentPtr &segment : findSegmentsRepresentingScreenTracks()) {
        const auto size = segment->size();
        lines << plat::format("- %@, size: %@ (texture sz: %@)", segment->name(),
                              size ? sizeText(size->sizeForGeometryUse()) : QString(),
                              size ? sizeText(size->sizeForTextureUse()) : QString());
    }
    for (const QString &line : lines)
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "%@", line);
    return lines.join(QLatin1Char('\n'));
}

QStringList Project::observableProjectProperties()
{
    return {kProjectCanvasSize, QStringLiteral("recordedScreenBackingScale"), QStringLiteral("resolutionInProgress"),
            kProjectCropRect};
}

void Project::projectWasJustSaved()
{
    std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
    Serializer::asyncOnMain([weakSelf] {
        if (auto self = weakSelf.lock())
            plat::ChangeScope::announce(*self, QStringLiteral("location"));
    });
}

void Project::setZOrderPrintMsgOnFailure(const SegmentPtr &segment, int zOrder)
{
    if (!segment)
        return;
    plat::ErrorPtr error;
    if (!verifySegment(segment, zOrder, {}, &error)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot set zOrder on %@. %@", segment->description(),
               error ? error->description() : QString());
        return;
    }
    segment->setZOrderWithNoValidation(zOrder);
}

void Project::dumpOutProjectState() const
{
    const auto canvas = projectCanvasSize();
    QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagInfo, kQLXLogAsync, "Project has composition size: %@",
                 canvas ? canvas->description() : QStringLiteral("(none)"));
    for (const SegmentPtr &segment : segments()) {
        if (auto screen = std::dynamic_pointer_cast<ScreencastSegment>(segment);
            screen && screen->isRepresentingTrackWithName(QStringLiteral("screen"))) {
            const auto size = screen->size();
            QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagInfo, kQLXLogAsync,
                         "First screencast segment size: %@", size ? size->description() : QString());
            break;
        }
    }
}
