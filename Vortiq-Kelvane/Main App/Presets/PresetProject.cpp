// A finished recording as the first state of its editing project.
#include "Presets/Preset.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/MediaAsset.h"
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedModern/Categories/MediaAssetAdditions.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

const QString kKelvaneSegmentMainProjectSegment = QStringLiteral("mainSegment");

bool Preset::setupOriginalProject(const std::shared_ptr<Project> &project, const std::shared_ptr<Preset> &preset,
                                  const std::shared_ptr<BookmarkablePath> &movieFile, plat::ErrorPtr *error,
                                  const std::shared_ptr<AssetManagerResolver> &resolver)
{
    if (!project) {
        ErrorDomain::setError(error, "No project to set up");
        return false;
    }
    project->removeAllSegments();
    project->setEncodingFrameDuration(preset ? preset->outputVideoFrameDuration() : plat::MediaTime::zero());
    project->setAssetManager(resolver ? AssetManager::assetManagerUsingResolver(resolver)
                                      : AssetManager::assetManager());
    const QSizeF size = preset ? preset->outputVideoSizeInPixels() : QSizeF(0, 0);
    project->setRecordedScreenAndReinitializeCanvasSizeTo(
        ZephroRect::rectWithPixels(QRectF(QPointF(0, 0), size), 1.0, 1.0));
    project->setupInitialProjectState();
    const QString path = movieFile ? movieFile->path() : QString();
    if (path.isEmpty()) {
        ErrorDomain::setError(error, "No movie file to add to the project");
        return false;
    }
    const auto assetManager = project->assetManager();
    const auto asset = assetManager ? assetManager->loadAndWaitForAsset(path, error) : nullptr;
    if (!asset)
        return false;
    const auto segment = project->addAssetBasedOnWhatItIs(asset, plat::MediaTime::zero(), error);
    if (!segment)
        return false;
    segment->setName(kKelvaneSegmentMainProjectSegment);
    return true;
}

void Preset::createFakePresetFor(const QString &moviePath, FakePresetHandler handler)
{
    if (!handler)
        return;
    if (moviePath.isEmpty()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "No URL specified. Can't create preset");
        handler(false, nullptr, error);
        return;
    }
    const QString name =
        QCoreApplication::translate("Preset", "Preset for %1").arg(QFileInfo(moviePath).completeBaseName());
    std::shared_ptr<Preset> preset = initWithName(name);
    preset->setCaptureFromDisplay(false);
    // The movie is read on a global queue; the preset is nobody else's yet,
    // so its size is written there, and the handler runs there too. A movie
    // that cannot be read is reported as such, not as a preset of size 0 x 0.
    plat::DispatchQueue::global()->async([preset, moviePath, handler] {
        plat::ErrorPtr error;
        const plat::MediaAssetPtr asset = plat::MediaAsset::assetWithPath(moviePath, &error);
        if (!asset) {
            handler(false, nullptr, error);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(preset->m_lock);
            preset->m_values[LastKnownIOSDeviceScreenSize] = QVariant(MediaAssetAdditions::largestNaturalSize(*asset));
        }
        handler(true, preset, nullptr);
    });
}
