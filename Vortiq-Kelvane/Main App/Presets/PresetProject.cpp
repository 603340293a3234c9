// A finished recording as the first state of its editing project.
#include "Presets/Preset.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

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
    project->setRecordedScreenAndReinitializeCanvasSizeTo(ZephroRect::rectWithPixels(QRectF(QPointF(0, 0), size), 1.0, 1.0));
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
