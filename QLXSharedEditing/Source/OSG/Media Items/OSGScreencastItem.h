#pragma once
// The scene item of a screencast segment: the video item with the recorded
// mouse pointer drawn over the picture. The pointer is a quad under the
// item's rotation transform (it follows the item's place and turn, not its
// scale), at y = 0.98 facing -y; its image, position and visibility are
// recomputed on every update traversal from the time shown, so scrubbing,
// playback and encoding show the same pointer for the same frame. The item
// is the MouseCursorDataSource the cursor manager asks.
//
//   rotation transform
//   +- pointer transform (MouseCursorImagePositionCallback)
//      +- geode
//         +- geometry (MouseCursorImageUpdateCallback; Texture2D on unit 0,
//                      premultiplied blending, fixed-function drawing)
//
// Threads: the callbacks run in the update traversal of whichever thread
// draws (under the scene's graph lock) and only read segment properties;
// they hold the item weakly. Segment changes arrive on any thread and are
// handed to the main queue.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGAVPlayerMediaItem.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorDataSource.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorderCursorEvent.h"

#include <osg/Drawable>
#include <osg/Image>
#include <osg/NodeCallback>
#include <osg/Texture2D>

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <optional>
#include <string>

class Project;

class QLXSHAREDEDITING_EXPORT OSGScreencastItem : public OSGAVPlayerMediaItem, public MouseCursorDataSource
{
public:
    static constexpr float kPointerDepth = 0.98f;

    static std::shared_ptr<OSGScreencastItem> osgPlayerMediaItemWithPlayer(
        const AVFPlayerPtr &player, const std::shared_ptr<BasicSegment> &segment,
        const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster, const std::shared_ptr<OSGBasicScene> &scene,
        const std::shared_ptr<OSGBasicScene> &undo, const std::shared_ptr<Project> &project);

    explicit OSGScreencastItem(ConstructionKey key);
    ~OSGScreencastItem() override;

    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                plat::ErrorPtr *error = nullptr) override;
    void constructCursorNode();
    // Click animations (OSGScreencastItemClicks.cpp): one node chain per
    // recorded button press, drawn only within its time window.
    void constructMouseAnimationNodes();
    void addMouseAnimationAtTime(double pressTime, QPointF globalPosition);
    static std::string nameForMouseAnimation(double pressTime); // "mouseanim-%2.5f"
    void setMouseAnimationVisibility();
    // The source time (seconds) of the project's playhead in this item's
    // segment; 0 without project, state or segment.
    double playheadSourceSeconds(const std::shared_ptr<Project> &project) const;
    void observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                const plat::KeyValueChange &change) override;

    // MouseCursorDataSource (the screencast segment's answers, except the
    // absolute time, which is the shown frame's).
    QPointF convertPointFromGlobalToScreencastCoords(QPointF globalPoint, double timeInSeconds) const override;
    double currentCursorTimeInSeconds() const override;
    plat::MediaTime currentAbsoluteCursorTimeFromLastVideoFrame() const override;
    std::shared_ptr<MouseCursorManager> cursorManager() const override;
    bool cursorVisible() const override;
    float cursorOpacity() const override;
    double recordingScaleFactor() const override;

    std::shared_ptr<Project> project() const { return m_project.lock(); }
    osg::Texture2D *cursorTexture() const { return m_cursorTexture.get(); }
    // The pointer's transform; null when the recording has no mouse events.
    osg::MatrixTransform *cursorTransform() const { return m_cursorTransform.get(); }
    osg::Group *mouseAnimations() const { return m_mouseAnimations.get(); }

    // The cursor picture as a scene-graph image (premultiplied BGRA, rows
    // bottom first); null for a picture that cannot be read.
    static osg::Image *osgImageFromCursorImage(const QImage &image);

    // Builds the pointer chain under `parent` for the data source (the item
    // in the scene; tests hang it elsewhere).
    static osg::ref_ptr<osg::MatrixTransform> makeCursorNode(const std::weak_ptr<MouseCursorDataSource> &dataSource,
                                                             osg::ref_ptr<osg::Texture2D> &texture);

private:
    std::weak_ptr<Project> m_project;
    osg::ref_ptr<osg::Group> m_mouseAnimations;
    osg::ref_ptr<osg::Texture2D> m_cursorTexture;
    osg::ref_ptr<osg::MatrixTransform> m_cursorTransform;
};

// Click callbacks: each holds the project and the item weakly. The eased
// curve is Platform/Layers' ease-out timing function.
class QLXSHAREDEDITING_EXPORT MouseAnimationCullCallback : public osg::Drawable::CullCallback
{
public:
    MouseAnimationCullCallback(std::weak_ptr<Project> project, std::weak_ptr<OSGScreencastItem> item);
    // True (not drawn) outside [start, start + duration] or once item or project is gone.
    bool cull(osg::NodeVisitor *visitor, osg::Drawable *drawable, osg::RenderInfo *renderInfo) const override;

private:
    std::weak_ptr<Project> m_project;
    std::weak_ptr<OSGScreencastItem> m_item;
};

class QLXSHAREDEDITING_EXPORT MouseAnimationTextureUpdateCallback : public osg::Drawable::UpdateCallback
{
public:
    MouseAnimationTextureUpdateCallback(std::weak_ptr<Project> project, std::weak_ptr<OSGScreencastItem> item,
                                        double startTime);
    void update(osg::NodeVisitor *visitor, osg::Drawable *drawable) override;

private:
    std::weak_ptr<Project> m_project;
    std::weak_ptr<OSGScreencastItem> m_item;
    double m_startTime;
    int m_style = 0;
};

class QLXSHAREDEDITING_EXPORT MouseAnimationScaleUpdateCallback : public osg::NodeCallback
{
public:
    MouseAnimationScaleUpdateCallback(std::weak_ptr<Project> project, std::weak_ptr<OSGScreencastItem> item,
                                      double startTime, QPointF position);
    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

private:
    std::weak_ptr<Project> m_project;
    std::weak_ptr<OSGScreencastItem> m_item;
    double m_startTime;
    QPointF m_position;
    QPointF m_lastConverted;
    osg::Matrixd m_baseMatrix;
    bool m_baseCaptured = false;
};

// Sets the pointer quad's size, picture and opacity from the cursor in
// effect, only when the cursor's identity, the pointer's visibility or its
// opacity changed since the last update.
class QLXSHAREDEDITING_EXPORT MouseCursorImageUpdateCallback : public osg::Drawable::UpdateCallback
{
public:
    explicit MouseCursorImageUpdateCallback(std::weak_ptr<MouseCursorDataSource> dataSource);
    void update(osg::NodeVisitor *visitor, osg::Drawable *drawable) override;
    // How many times the picture was converted (tests).
    int imagesMade() const { return m_imagesMade; }

private:
    struct Shown
    {
        QByteArray identity;
        bool visible = false;
        float opacity = 0.0f;
        bool operator==(const Shown &) const = default;
    };
    std::weak_ptr<MouseCursorDataSource> m_dataSource;
    std::optional<Shown> m_shown;
    int m_imagesMade = 0;
};

// Moves the pointer so that the cursor's hot spot sits at the recorded
// pointer location.
class QLXSHAREDEDITING_EXPORT MouseCursorImagePositionCallback : public osg::NodeCallback
{
public:
    explicit MouseCursorImagePositionCallback(std::weak_ptr<MouseCursorDataSource> dataSource);
    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

private:
    std::weak_ptr<MouseCursorDataSource> m_dataSource;
};
