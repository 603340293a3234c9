#pragma once
// A project of one generated movie filling its canvas, as the playback and
// scene-encode benchmarks build it: the movie (BenchSourceMovie.h) in the
// project's assets folder, loaded through a folder resolver, one segment over
// its whole length.
#include "BenchSourceMovie.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/FolderBasedAssetResolver.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include <QtCore/QDir>
#include <QtCore/QRectF>

#include <memory>

template <class SegmentType> struct BenchMovieProject
{
    std::shared_ptr<Project> project;
    std::shared_ptr<SegmentType> segment;
    QString moviePath;
    const char *error = nullptr; // why there is no project
};

template <class SegmentType = AssetSegment>
BenchMovieProject<SegmentType> benchMovieProject(const QString &projectFolder, const QString &movieName,
                                                 const QString &resolverUID, const QSize &size, int framesPerSecond,
                                                 int seconds, const QStringList &tags = {})
{
    BenchMovieProject<SegmentType> made;
    QDir().mkpath(projectFolder + QStringLiteral("/assets"));
    made.moviePath = projectFolder + QStringLiteral("/assets/") + movieName;
    if (!benchMakeSourceMovie(made.moviePath, size, framesPerSecond, seconds, tags)) {
        made.error = "ffmpeg could not make the movie";
        return made;
    }
    auto resolver = std::make_shared<FolderBasedAssetResolver>();
    resolver->setUID(resolverUID, projectFolder);
    auto manager = AssetManager::assetManagerUsingResolver(resolver);
    const AssetPtr asset = manager->loadAndWaitForAsset(made.moviePath);
    if (!asset || !asset->avasset()) {
        made.error = "the movie could not be loaded";
        return made;
    }
    auto project = Project::project();
    project->setAssetManager(manager);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    project->setProjectCanvasSize(ZephroSize::sizeWithPixels(area.size(), 1.0), false);
    project->setInitialRecordedRect(area);
    project->setAbsoluteCropRect(ZephroRect::rectWithPoints(area, 1.0, 1.0), false);
    const plat::MediaTimeRange whole = plat::MediaTimeRange::make(plat::MediaTime::zero(),
                                                                  plat::MediaTime::make(seconds, 1));
    made.segment = AssetSegment::segmentWithAsset<SegmentType>(asset, whole, whole);
    made.segment->setSize(ZephroSize::sizeWithPoints(area.size(), 1.0));
    project->addSegment(made.segment);
    made.project = std::move(project);
    return made;
}
