#pragma once
// What the scene asks of a scene item: the item of one segment, its subgraph
// below the media-items root, its visibility while the playhead moves, and
// the hand-over when its segment leaves the scene.
//
// Items announce "requiresRepaint" and "requiresRedisplayScene" through
// their own observation (plat::Observable).
//
// Threads: items are made, added, shown, hidden and freed on their scene's
// segment-map queue; calls that change the item's nodes in a scene graph are
// made with the scene's graph lock held (OSGBasicScene::graphLock()).
#include "QLXSharedEditingExport.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <memory>

class BasicSegment;
class OSGBasicScene;

namespace osg {
class MatrixTransform;
class Node;
} // namespace osg

QLXSHAREDEDITING_EXPORT extern const QString kOSGMediaItemRequiresRepaint; // "requiresRepaint"
QLXSHAREDEDITING_EXPORT extern const QString kOSGMediaItemRequestingSceneRedisplay; // "requiresRedisplayScene"

class QLXSHAREDEDITING_EXPORT OSGMediaItem : public plat::Observable
{
public:
    ~OSGMediaItem() override;

    virtual std::shared_ptr<BasicSegment> segment() const = 0;
    // The root of the item's subgraph (a child of the media-items root while
    // the item is in the graph).
    virtual osg::Node *mediaItemRootNode() const = 0;

    // Builds the item's subgraph for the scene and display.
    virtual bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                        plat::ErrorPtr *error = nullptr) = 0;
    virtual void setupAdditionalStateAfterNodeGraphCreation() {}
    virtual void setInitialStateFromSegment() {}

    // Whether the segment is to be drawn at a playhead time.
    virtual bool isPlayheadInTargetVisibleTime(const plat::MediaTime &time) const = 0;
    virtual bool hiddenFromRenderer() const = 0;
    virtual void setHiddenFromRenderer(bool hidden) = 0;
    virtual bool requiresRepaint() const = 0;

    // Called once the item's root node left the graph.
    virtual void freeResourcesAfterItemRemovedFromOSGGraph() = 0;

    // --- The rest of an item's protocol (BaseOSGMediaItem implements it) ---
    virtual void setRepaintRequired() {}
    virtual bool requiresRedisplayScene() const { return false; }
    // A new OpenGL context with this backing scale factor.
    virtual void openGLStateHasBeenReinitialized(double /*backingScaleFactor*/) {}
    virtual void conformDraggerToObject() {}
    virtual void addObserversToSegment() {}
    virtual void removeObserversFromSegment() {}
    virtual void makeObjectSelectedInOSG() {}
    virtual void makeObjectUnselectedInOSG() {}
    virtual void resetColorCorrectionData() {}
    virtual void resetShadow() {}
    virtual void updateShadow(bool /*force*/) {}
    virtual void itemIsBeingShown() {}
    virtual void itemIsBeingHidden() {}
    virtual bool shouldContentBeHiddenAtTime(const plat::MediaTime & /*time*/) const { return false; }
    virtual QPointF convertPointFromScreenToOSGItem(const QPointF &point, const QRectF & /*selectedAreaInPoints*/)
    {
        return point;
    }
    virtual osg::MatrixTransform *scaleTransform() const { return nullptr; }
    virtual osg::MatrixTransform *rotateTransform() const { return nullptr; }
    virtual osg::MatrixTransform *translateTransform() const { return nullptr; }
    virtual bool ignorePropertiesUpdate() const { return false; }
    virtual void setIgnorePropertiesUpdate(bool /*ignore*/) {}
    virtual bool contentHidden() const { return false; }
    virtual void setContentHidden(bool /*hidden*/) {}
    virtual bool selectable() const { return true; }
    virtual bool isPlayheadOverTransition() const { return false; }

    // Text for log lines.
    virtual QString description() const;
};

using OSGMediaItemPtr = std::shared_ptr<OSGMediaItem>;
