#pragma once
// The click animations of a screen recording: the styles the inspector
// offers (1 "Halo", 2 "Solid"), the recorded button presses (left, right
// and other buttons down, in recorded order), and the click pictures as
// scene-graph images and 2D textures.
//
// Pictures are PNG files of the resource folder "ClickAnimations", named by
// identifier ("circle-outline.png" for the halo, "circle-filled.png" for the
// solid style); they load as RGBA images with their alpha as stored, rows
// bottom-up as the scene graph expects.
//
// Threads: no lock; the press list, images and textures are filled on first
// request by the thread that draws the scene, one at a time.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <osg/Image>
#include <osg/Texture2D>
#include <osg/ref_ptr>

#include <memory>
#include <optional>
#include <vector>

class QLXSHAREDEDITING_EXPORT MouseAnimationManager
{
public:
    static const QString kResourceFolder; // "ClickAnimations"
    static const QString kHaloIdentifier; // "circle-outline"
    static const QString kSolidIdentifier; // "circle-filled"
    static constexpr unsigned kHaloStyle = 1;
    static constexpr unsigned kSolidStyle = 2;

    // Holds the recorder weakly (it belongs to the screencast asset).
    explicit MouseAnimationManager(const MetadataRecorderPtr &metadata);
    ~MouseAnimationManager();

    // [{"value": localised "Halo", "object": 1}, {"value": "Solid", "object": 2}]
    static QVariantList animationStyles();

    // The button presses, computed once (an empty list stays empty).
    const std::vector<MetadataRecorderEventPtr> &sortedButtonDownEvents();

    osg::ref_ptr<osg::Image> haloImage();
    osg::ref_ptr<osg::Image> solidImage();
    osg::ref_ptr<osg::Texture2D> haloTexture();
    osg::ref_ptr<osg::Texture2D> solidTexture();

    // A new image of the identifier's PNG; null when there is none or it
    // cannot be read. Identifiers are single file names: anything with a
    // path separator or a leading dot is refused.
    static osg::ref_ptr<osg::Image> animationImage(const QString &identifier);
    static bool animationImageExists(const QString &identifier);
    static QString pathForAnimationImage(const QString &identifier);
    // The PNG (or other picture) at the path as a scene-graph image; null
    // when no file is there or it cannot be read.
    static osg::ref_ptr<osg::Image> imageWithFileAtPath(const QString &path);

    std::shared_ptr<MetadataRecorder> metadata() const { return m_metadata.lock(); }

private:
    osg::ref_ptr<osg::Image> m_haloImage;
    osg::ref_ptr<osg::Texture2D> m_haloTexture;
    osg::ref_ptr<osg::Image> m_solidImage;
    osg::ref_ptr<osg::Texture2D> m_solidTexture;
    std::optional<std::vector<MetadataRecorderEventPtr>> m_mouseDownEvents;
    std::weak_ptr<MetadataRecorder> m_metadata;
};
