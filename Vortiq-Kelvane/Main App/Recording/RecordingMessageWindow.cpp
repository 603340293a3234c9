#include "Recording/RecordingMessageWindow.h"

#include "QLXShared/Source/Graphics/QLXGradient.h"
#include "QLXShared/Source/Layers/LayerConstraintsHelper.h"
#include "QLXShared/Source/Utils/ScreenFrameUnion.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/TextLayer.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>

#include <cmath>

const QString RecordingMessageView::kMessageLayerName = QStringLiteral("message");

// Draws the plate for the view, as the delegate of its root layer.
class RecordingMessageLayerPainter : public plat::LayerDelegate
{
public:
    explicit RecordingMessageLayerPainter(const RecordingMessageView *view)
        : m_view(view)
    {}
    void drawLayer(plat::Layer &layer, QPainter &painter) override
    {
        if (m_view)
            m_view->drawLayer(layer, painter);
    }
    bool drawsLayer(const plat::Layer &) const override { return m_view != nullptr; }
    void detach() { m_view = nullptr; }

private:
    const RecordingMessageView *m_view;
};

namespace {

double recordingMessageScaleForRect(const QRectF &rect)
{
    QScreen *screen = ScreenFrameUnion::screenContainingRect(rect);
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

RecordingMessageView::RecordingMessageView(const QString &message, const QRectF &frame, QWidget *parent)
    : plat::LayerHostWidget(parent)
    , m_painter(std::make_shared<RecordingMessageLayerPainter>(this))
{
    setGeometry(QRect(QPoint(), frame.size().toSize()));
    setAttribute(Qt::WA_TranslucentBackground);
    auto root = plat::Layer::layer();
    root->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    root->setDelegate(m_painter);
    setRootLayer(root);
    root->setFrame(QRectF(QPointF(), frame.size()));
    root->addSublayer(messageLayerWithText(message, frame));
    root->setNeedsDisplay();
}

RecordingMessageView::~RecordingMessageView() { m_painter->detach(); }

std::shared_ptr<plat::TextLayer> RecordingMessageView::messageLayerWithText(const QString &text,
                                                                            const QRectF &rect) const
{
    auto layer = plat::TextLayer::layer();
    layer->setName(kMessageLayerName);
    layer->setContentsScale(recordingMessageScaleForRect(rect));
    layer->setString(text);
    layer->setAlignmentMode(QStringLiteral("center"));
    // Sized to its text, centred in the plate.
    const QFontMetricsF metrics(layer->effectiveFont());
    layer->setBounds(QRectF(0, 0, std::ceil(metrics.horizontalAdvance(text)) + 2.0,
                            std::ceil(metrics.ascent() + metrics.descent())));
    LayerConstraintsHelper::constrainToCenter(*layer);
    return layer;
}

std::shared_ptr<plat::TextLayer> RecordingMessageView::messageLayer() const
{
    const auto root = rootLayer();
    if (!root)
        return nullptr;
    for (const auto &sublayer : root->sublayers()) {
        if (sublayer->name() == kMessageLayerName)
            return std::dynamic_pointer_cast<plat::TextLayer>(sublayer);
    }
    return nullptr;
}

void RecordingMessageView::drawLayer(plat::Layer &layer, QPainter &painter) const
{
    if (&layer != rootLayer().get())
        return;
    const auto gradient = QLXWindowTheme::theme()->windowGradient();
    if (!gradient)
        return;
    const QRectF bounds = layer.bounds();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QLXGradient::linearGradient(gradient->gradient(), bounds, 270.0, true));
    painter.drawRoundedRect(bounds, kPlateCornerRadius, kPlateCornerRadius);
    painter.restore();
}

QRectF RecordingMessageWindow::frameForMessage(const QString &message, const plat::ScreenPtr &screen)
{
    // Measured in the text layer's own font, as one line.
    const auto probe = plat::TextLayer::layer();
    const QFontMetricsF metrics(probe->effectiveFont());
    double textWidth = std::ceil(metrics.horizontalAdvance(message));
    if (std::fmod(textWidth, 2.0) != 0.0)
        textWidth += 1.0;
    const QSizeF size(textWidth + kHorizontalPadding,
                      std::ceil(metrics.ascent() + metrics.descent()) + kVerticalPadding);
    const QPointF origin = screen ? QPointF(screen->frame.x() + screen->frame.width() / 2.0 - size.width() / 2.0,
                                            screen->frame.y() + screen->frame.height() / 2.0 - size.height() / 2.0)
                                  : QPointF(-size.width() / 2.0, -size.height() / 2.0);
    return QRectF(origin, size);
}

RecordingMessageWindow::RecordingMessageWindow(const QString &message, const plat::ScreenPtr &screen)
    : NSTransparentWindow(QRect(), 0, 2, false)
    , m_frame(frameForMessage(message, screen))
{
    setWindowTitle(QStringLiteral("Recording Message"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    WindowLevels::setLevel(this, WindowLevels::kFloatingLevel);
    setMovableByWindowBackground(true);
    // Desktop points (y up) to Qt's global coordinates (y down).
    const QPointF topLeft = plat::ScreenList::shared().current()->logicalPointFromDesktop(
        QPointF(m_frame.left(), m_frame.bottom()));
    setGeometry(QRect(topLeft.toPoint(), m_frame.size().toSize()));
    setContentView(new RecordingMessageView(message, QRectF(QPointF(), m_frame.size())));
    QPainterPath plate;
    plate.addRoundedRect(QRectF(QPointF(), m_frame.size()), RecordingMessageView::kPlateCornerRadius,
                         RecordingMessageView::kPlateCornerRadius);
    setShape(plate);
}

RecordingMessageWindow::~RecordingMessageWindow() = default;

RecordingMessageView *RecordingMessageWindow::messageView() const
{
    return dynamic_cast<RecordingMessageView *>(contentView());
}
