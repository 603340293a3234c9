#include "QLXSharedEditing/Source/Track View/Top Level/Markers/TrackMarkerLayer.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/LayerDrawing.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <mutex>

namespace {
std::mutex g_markerWindowMutex; // leaf
std::function<QWidget *()> &markerWindowProvider()
{
    static std::function<QWidget *()> provider;
    return provider;
}
QWidget *markerMainWindow()
{
    std::function<QWidget *()> provider;
    {
        std::lock_guard lock(g_markerWindowMutex);
        provider = markerWindowProvider();
    }
    return provider ? provider() : QApplication::activeWindow();
}
} // namespace

void TrackMarkerLayer::setMainWindowProvider(std::function<QWidget *()> provider)
{
    std::lock_guard lock(g_markerWindowMutex);
    markerWindowProvider() = std::move(provider);
}

std::shared_ptr<TrackMarkerLayer> TrackMarkerLayer::trackMarkerWithName(const QString &name)
{
    auto marker = std::make_shared<TrackMarkerLayer>();
    marker->setupLayerProperties(name);
    return marker;
}

void TrackMarkerLayer::setupLayerProperties(const QString &name)
{
    setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    setMasksToBounds(false);
    setName(name);
    setNeedsDisplayOnBoundsChange(true);
    QColor plate(Qt::red);
    plate.setAlphaF(0.5f);
    setBackgroundColor(plate);
    setCornerRadius(3);
    setDelegate(std::static_pointer_cast<TrackMarkerLayer>(shared_from_this()));
    setNeedsLayout();
    setupScaleFromMainWindow();
}

void TrackMarkerLayer::setupScaleFromMainWindow()
{
    if (QWidget *window = markerMainWindow()) {
        setScaleFromWindow(window, true);
        m_scaleTaken = true;
        return;
    }
    // A marker that never sees a main window stops asking after a minute
    // (and at once when it goes).
    if (++m_scaleRetries > kMaximumScaleRetries)
        return;
    std::weak_ptr<plat::Layer> weakSelf = shared_from_this();
    Serializer::asyncDelayedOnMainAfter(1.0f, [weakSelf] {
        if (auto self = std::static_pointer_cast<TrackMarkerLayer>(weakSelf.lock()))
            self->setupScaleFromMainWindow();
    });
}

void TrackMarkerLayer::setText(const QString &text)
{
    m_text = text;
    setNeedsDisplay();
}

QFont TrackMarkerLayer::textFont() const
{
    QFont font = QApplication::font();
    font.setPointSizeF(9);
    return font;
}

bool TrackMarkerLayer::drawsLayer(const plat::Layer &layer) const { return &layer == this; }

// The text from the left edge, centred vertically one point up.
void TrackMarkerLayer::drawLayer(plat::Layer &layer, QPainter &painter)
{
    if (&layer != this)
        return;
    painter.save();
    painter.setFont(textFont());
    painter.setPen(textColour());
    const QFontMetricsF metrics(textFont());
    const double textHeight = metrics.height();
    const double y = bounds().height() / 2.0 - textHeight / 2.0 + 1;
    // Layer space has y upwards: the text box runs from y to y + height.
    plat::LayerDrawing::drawTextUpright(painter, QRectF(0, y, bounds().width() + 1000, textHeight),
                                        Qt::AlignLeft | Qt::AlignVCenter, m_text);
    painter.restore();
}
