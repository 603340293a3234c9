#pragma once
// A range selector over the timeline's tracks: a left and a right trim
// handle around a framed centre. Dragging a handle turns pixels into
// timeline times (snapped while snapping is active), reports every step and
// the final range to the delegate, and then lets the handles return to the
// strip's edges. Every time and width comes from the information provider
// (the timeline controller); the selector knows nothing of segments.
//
// Kinds: the plain selector (the trim selector over all tracks), the
// ripple-delete range (RippleDeleteRangeViewController, red, tinted inside)
// and the export range (ExportRangeViewController, yellow, tinted inside).
// A class registered with setMakerForKind replaces the built-in one of its
// kind. The colour hooks are what subclasses change.
//
// Offsets are whole pixels measured inward: the left handle's from the
// strip's left edge, the right handle's from its right edge. The live ones
// are the layout manager's; currentLeft/RightPixelOffset are those taken
// when a drag starts.
//
// Threads: main thread only: pointer events, layer drawing and layout, and
// the delegate's and provider's calls. The delayed returns of the handles
// and the end of inDrag run on the main thread through the model's
// scheduler (GroupSegment::modelScheduler), so tests can run them on a
// manual clock.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewProtocols.h"

#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <memory>
#include <vector>

class SelectionLayoutManager;
class SelectionView;
namespace plat {
class Layer;
class LayerHostWidget;
} // namespace plat

class QLXSHAREDEDITING_EXPORT SelectionViewController : public SelectionViewControlling,
                                                        public plat::LayerDelegate,
                                                        public std::enable_shared_from_this<SelectionViewController>
{
public:
    using InformationProvider = std::weak_ptr<SelectionViewDepedentInformation>;
    using Maker = std::function<std::shared_ptr<SelectionViewController>(const InformationProvider &provider)>;

    static const QString kNoMapper; // "NoMapper"
    static constexpr double kTurnOffInDragDelay = 0.75;

    // A new selector of the class; an expired provider raises "NoMapper"
    // ("Must be initialized with a non-nil information provider").
    template <typename T = SelectionViewController>
    static std::shared_ptr<T> initWithInformationProvider(const InformationProvider &provider)
    {
        std::shared_ptr<T> selector(new T());
        selector->initialise(provider);
        return selector;
    }
    ~SelectionViewController() override;

    // The class the default factory makes for a kind instead of the built-in one.
    static void setMakerForKind(Kind kind, Maker maker);
    // The default factory's maker of every kind.
    static std::shared_ptr<SelectionViewControlling> makeSelector(Kind kind, const InformationProvider &provider);

    // --- Properties ------------------------------------------------------------
    std::shared_ptr<SelectionViewFeedback> delegate() const { return m_delegate.lock(); }
    std::shared_ptr<SelectionViewDepedentInformation> infoProvider() const { return m_infoProvider.lock(); }
    const std::shared_ptr<SelectionLayoutManager> &selectionLayoutManager() const { return m_layoutManager; }
    // The subview hosting the layers, and the widget (null before loadView).
    plat::LayerHostWidget *centerView() const;
    SelectionView *selectionView() const;
    QString nameOfNibToLoad() const { return QStringLiteral("SelectionView"); }

    int dragHandleCornerRadius() const { return m_dragHandleCornerRadius; }
    void setDragHandleWidth(int width) { m_dragHandleWidth = width; }
    void setDragHandleCornerRadius(int radius) { m_dragHandleCornerRadius = radius; }
    int dragHandleDrawWidth() const { return m_dragHandleWidth + m_dragHandleCornerRadius; }
    bool inDrag() const { return m_inDrag; }
    bool showLeftDragHandle() const { return m_showLeftDragHandle; }
    bool showRightDragHandle() const { return m_showRightDragHandle; }
    void setShowLeftDragHandle(bool show);
    void setShowRightDragHandle(bool show);
    bool automaticallyReturnHandlesToEdgeOnMouseUp() const { return m_automaticallyReturnHandles; }
    bool colourInsideOfSelection() const { return m_colourInsideOfSelection; }
    void setColourInsideOfSelection(bool colour) { m_colourInsideOfSelection = colour; }
    int currentLeftPixelOffset() const { return m_currentLeftPixelOffset; }
    int currentRightPixelOffset() const { return m_currentRightPixelOffset; }
    plat::MediaTime currentLeftAbsoluteTime() const { return m_currentLeftAbsoluteTime; }
    plat::MediaTime currentRightAbsoluteTime() const { return m_currentRightAbsoluteTime; }
    plat::MediaTime startOfTrimOperation() const { return m_startOfTrimOperation; }
    double lastDistanceMoved() const { return m_lastDistanceMoved; }
    bool lastIsLeftHandle() const { return m_lastIsLeftHandle; }
    bool adjustTrimHasBeenPerformed() const { return m_adjustTrimHasBeenPerformed; }
    bool uiIsUnobtrusive() const { return m_uiIsUnobtrusive; }
    const QVariantMap &previousState() const { return m_previousState; }

    // 0 for the left handle, 1 for the right one (the view's last press).
    int sideBeingTrimmed() const;
    int dragHandleBorderHeight() const override;
    QRectF leftDragHandleRect() const;
    QRectF rightDragHandleRect() const;
    std::shared_ptr<plat::Layer> draggingLayer() const { return m_draggingLayer; }
    std::shared_ptr<plat::Layer> leftHandleLayer() const;
    std::shared_ptr<plat::Layer> rightHandleLayer() const;
    std::shared_ptr<plat::Layer> centerLayer() const;

    // --- Colour hooks ----------------------------------------------------------
    virtual QColor lightBorderColor() const;
    virtual QColor darkBorderColor() const;
    virtual QColor darkShadowColor() const;
    virtual QColor selectionBackgroundColor() const;

    // --- Trimming --------------------------------------------------------------
    // The pointer's x is not used.
    void beginTrimAdjustment(int pointerX) override;
    // pixels: the pointer's x now minus at the press (window coordinates).
    void adjustTrimPositionByPixels(double pixels, bool leftHandle, bool complete);
    // edge 0: the time `offset` pixels from the left; edge 1: from the right.
    plat::MediaTime absoluteTimeForPixelOffset(double offset, int edge) const;
    void resetHandlePixelOffsets();
    void setInitialPixelOffsets(int left, int rightOffset) override;
    void updateLastTrimPositionInCaseOfVisualizationRangeChange() override;
    void makeUIUnobtrusive() override;
    void revertUIToNormalState() override;

    // --- Pointer areas ---------------------------------------------------------
    void setupTrackingAreas();
    void removeAllTrackingRects();
    void mouseEntered(const QVariantMap &userInfo);
    void mouseExited(const QVariantMap &userInfo);

    // --- SelectionViewControlling ----------------------------------------------
    void loadView() override;
    QWidget *view() const override;
    void setDelegate(const std::weak_ptr<SelectionViewFeedback> &delegate) override { m_delegate = delegate; }
    void setEventDelegate(const std::weak_ptr<SelectionViewEventNotification> &delegate) override;
    int dragHandleWidth() const override { return m_dragHandleWidth; }
    void setAutomaticallyReturnHandlesToEdgeOnMouseUp(bool returns) override { m_automaticallyReturnHandles = returns; }
    void takeOverDragAt(const QPointF &pointInView) override;
    void showLeftHandle(bool show) override { setShowLeftDragHandle(show); }
    void showRightHandle(bool show) override { setShowRightDragHandle(show); }
    void cleanUp() override;

    // --- Layer delegate --------------------------------------------------------
    void drawLayer(plat::Layer &layer, QPainter &painter) override;
    bool drawsLayer(const plat::Layer &layer) const override;
    std::optional<plat::AnimationPtr> actionForLayer(plat::Layer &layer, const QString &key) override;
    bool layerShouldInheritContentsScale(plat::Layer &layer, double newScale, QWidget *host) override;

protected:
    SelectionViewController();
    void initialise(const InformationProvider &provider);

private:
    friend class SelectionView;

    std::shared_ptr<plat::Layer> setupDraggingLayer();
    void setupConstraints();
    void layoutHandles();
    plat::MediaTimeRange visibleRange() const;
    double scrollerWidth() const;
    double backingScale() const;
    void turnOffInDrag();
    void drawHandleLayer(plat::Layer &layer, QPainter &painter);
    void drawGrip(plat::Layer &layer, QPainter &painter, bool left);
    void setInDrag(bool inDrag);

    std::weak_ptr<SelectionViewFeedback> m_delegate;
    InformationProvider m_infoProvider;
    std::shared_ptr<SelectionLayoutManager> m_layoutManager;
    QPointer<SelectionView> m_view;
    QPointer<plat::LayerHostWidget> m_centerView;
    std::shared_ptr<plat::Layer> m_draggingLayer;
    int m_dragHandleWidth = 12;
    int m_dragHandleCornerRadius = 5;
    bool m_inDrag = false;
    // Bumped by every start of a drag: a pending end of inDrag from an
    // earlier reset does not end a later drag.
    quint64 m_dragGeneration = 0;
    bool m_showLeftDragHandle = true;
    bool m_showRightDragHandle = true;
    bool m_automaticallyReturnHandles = true;
    bool m_colourInsideOfSelection = false;
    int m_currentLeftPixelOffset = 0;
    int m_currentRightPixelOffset = 0;
    plat::MediaTime m_currentLeftAbsoluteTime = plat::MediaTime::zero();
    plat::MediaTime m_currentRightAbsoluteTime = plat::MediaTime::zero();
    plat::MediaTime m_startOfTrimOperation = plat::MediaTime::zero();
    double m_lastDistanceMoved = 0;
    bool m_lastIsLeftHandle = false;
    bool m_adjustTrimHasBeenPerformed = false;
    bool m_uiIsUnobtrusive = false;
    QVariantMap m_previousState;
};
