#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"

#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"
#include "QLXSharedModern/BlackWindow/QLXHUDThemeManager.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaProperty>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace black_views_geometry {

double borderWidth(double devicePixelRatio) { return 2.0 / (devicePixelRatio > 0 ? devicePixelRatio : 1.0); }

QList<Etch> dividerEtches(const QRectF &d, bool verticalDivider, double bw)
{
    if (verticalDivider)
        return {Etch {QRectF(d.x() + d.width() - bw, d.y(), bw, d.height()), 0},
                Etch {QRectF(d.x(), d.y(), bw, d.height()), 180}};
    return {Etch {QRectF(d.x(), d.y() + d.height() - bw, d.width(), bw), 90},
            Etch {QRectF(d.x(), d.y(), d.width(), bw), 270}};
}

QList<Etch> boxEtches(const QRectF &b, bool top, bool bottom, bool left, bool right, double bw)
{
    // Angles are those of a control (90: the first, dark, colour on top).
    QList<Etch> etches;
    if (top)
        etches << Etch {QRectF(b.x(), b.y(), b.width(), bw), 90};
    if (bottom)
        etches << Etch {QRectF(b.x(), b.y() + b.height() - bw, b.width(), bw), 90};
    if (right)
        etches << Etch {QRectF(b.x() + b.width() - bw, b.y(), bw, b.height()), 180};
    if (left)
        etches << Etch {QRectF(b.x(), b.y(), bw, b.height()), 180};
    return etches;
}

ProgressBar progressBar(const QRectF &bounds, double frameHeight, double fraction)
{
    const double f = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
    const QRectF r = bounds.adjusted(1.5, 1.5, -1.5, -1.5);
    const double radius = double(float(frameHeight / 2.5));
    const QRectF r2 = r.adjusted(2, 2, -2, -2);
    return ProgressBar {r, radius, QRectF(r2.x(), r2.y(), f * r2.width(), r2.height()), radius - 2};
}

Knob scrollerKnob(const QRectF &knobRect, bool horizontal)
{
    const QRectF k = knobRect.adjusted(1, 1, -1, -1);
    const double t = horizontal ? k.height() : k.width();
    const double r = (t - 0.5) * 0.5;
    return Knob {k, k.adjusted(1, 1, -1, -1), r};
}

QRectF wellInside(const QRectF &rect, bool bordered)
{
    const double inset = bordered ? 5 : 2;
    return rect.adjusted(inset, inset, -inset, -inset);
}

} // namespace black_views_geometry

using namespace black_views_geometry;

void blackViewsDrawEtch(QPainter &painter, const Etch &etch)
{
    QPainterPath path;
    path.addRect(etch.rect);
    qlx_dark_drawing::fillPathWithGradient(painter, path, QLXWindowTheme::theme()->indentGradient(), etch.angle);
}

namespace {

QColor blackViewsValid(const QColor &colour) { return colour.isValid() ? colour : QColor(Qt::transparent); }

// A y-up angle (as the box and the well are specified) in control terms.
double blackViewsControlAngle(double yUpAngle) { return std::fmod(360.0 - std::fmod(yUpAngle, 360.0), 360.0); }

class BlackSplitHandle : public QSplitterHandle
{
public:
    BlackSplitHandle(Qt::Orientation orientation, BlackSplitView *parent)
        : QSplitterHandle(orientation, parent)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (auto *view = static_cast<BlackSplitView *>(splitter()))
            view->drawDividerInRect(painter, QRectF(rect()));
    }
};

} // namespace

// --- BlackSplitView ------------------------------------------------------------

BlackSplitView::BlackSplitView(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    setHandleWidth(qMax(1, int(std::lround(dividerThickness()))));
}

BlackSplitView::~BlackSplitView() = default;

void BlackSplitView::setDividerStyle(int style)
{
    m_dividerStyle = style;
    setHandleWidth(qMax(1, int(std::lround(dividerThickness()))));
}

double BlackSplitView::borderWidth() const { return black_views_geometry::borderWidth(devicePixelRatioF()); }

double BlackSplitView::dividerThickness() const { return m_dividerStyle == kThickDivider ? 6.0 : borderWidth(); }

QSplitterHandle *BlackSplitView::createHandle() { return new BlackSplitHandle(orientation(), this); }

bool BlackSplitView::event(QEvent *event)
{
    // A move to a screen of another pixel ratio changes bw.
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show)
        setHandleWidth(qMax(1, int(std::lround(dividerThickness()))));
    return QSplitter::event(event);
}

void BlackSplitView::drawDividerInRect(QPainter &painter, const QRectF &rect)
{
    // Panes side by side (a horizontal splitter) have a vertical divider.
    const bool verticalDivider = orientation() == Qt::Horizontal;
    QPainterPath path;
    path.addRect(rect);
    qlx_dark_drawing::fillPathWithGradient(painter, path, QLXWindowTheme::theme()->scrollerInnerGradient(),
                                           verticalDivider ? 0 : 90);
    for (const Etch &etch : dividerEtches(rect, verticalDivider, borderWidth()))
        blackViewsDrawEtch(painter, etch);
}

// --- BlackBoxView ----------------------------------------------------------------

BlackBoxView::BlackBoxView(QWidget *parent)
    : QWidget(parent)
{}

BlackBoxView::~BlackBoxView() = default;

void BlackBoxView::setIndentVisibleOnTop(bool visible)
{
    m_top = visible;
    update();
}

void BlackBoxView::setIndentVisibleOnLeft(bool visible)
{
    m_left = visible;
    update();
}

void BlackBoxView::setIndentVisibleOnRight(bool visible)
{
    m_right = visible;
    update();
}

void BlackBoxView::setIndentOnTop(bool top, bool left, bool right)
{
    setIndentVisibleOnTop(top);
    setIndentVisibleOnLeft(left);
    setIndentVisibleOnRight(right);
}

double BlackBoxView::borderWidth() const { return black_views_geometry::borderWidth(devicePixelRatioF()); }

void BlackBoxView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawBox(painter);
}

void BlackBoxView::drawBox(QPainter &painter)
{
    const QRectF bounds(rect());
    if (m_fillGradient) {
        QPainterPath path;
        path.addRect(bounds);
        qlx_dark_drawing::fillPathWithGradient(painter, path, m_fillGradient,
                                               blackViewsControlAngle(m_fillGradientAngle));
    }
    for (const Etch &etch : boxEtches(bounds, m_top, m_bottom, m_left, m_right, borderWidth()))
        blackViewsDrawEtch(painter, etch);
}

// --- Progress indicators -----------------------------------------------------------

const QString BlackProgressIndicator::kBindingObserver = QStringLiteral("kBindingObserver");
const QString BlackProgressIndicator::kBindingObserverKeypath = QStringLiteral("kBindingObserverKeypath");

namespace {

void blackViewsDrawProgress(QPainter &painter, const QRectF &bounds, double frameHeight, double fraction)
{
    const ProgressBar bar = progressBar(bounds, frameHeight, fraction);
    const QColor colour = blackViewsValid(QLXWindowTheme::theme()->titleTextColor());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour);
    pen.setWidthF(2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bar.outline, bar.radius, bar.radius);
    if (bar.fill.width() > 0) {
        QPainterPath fill;
        const double r = qMax(0.0, bar.fillRadius);
        fill.addRoundedRect(bar.fill, r, r);
        painter.fillPath(fill, colour);
    }
    painter.restore();
}

} // namespace

BlackProgressIndicator::BlackProgressIndicator(QWidget *parent)
    : QWidget(parent)
{}

BlackProgressIndicator::~BlackProgressIndicator() { unbindEverything(); }

void BlackProgressIndicator::setProgress(double progress)
{
    m_progress = std::clamp(std::isnan(progress) ? 0.0 : progress, 0.0, 1.0);
    update();
}

bool BlackProgressIndicator::bind(const QString &binding, QObject *object, const QString &keyPath)
{
    if (binding != QLatin1String("progress") || !object)
        return false;
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(keyPath.toUtf8().constData());
    if (index < 0 || !meta->property(index).hasNotifySignal())
        return false;
    // The record it replaces stops being observed first.
    if (m_bindObservers.contains(binding))
        QObject::disconnect(m_bindObservers.value(binding).connection);
    const QMetaMethod notify = meta->property(index).notifySignal();
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("boundValueChanged()"));
    Binding record {object, keyPath, QObject::connect(object, notify, this, slot)};
    m_bindObservers.insert(binding, record);
    observedValueChanged(binding);
    return true;
}

void BlackProgressIndicator::boundValueChanged()
{
    for (auto it = m_bindObservers.constBegin(); it != m_bindObservers.constEnd(); ++it) {
        if (it->object == sender()) {
            observedValueChanged(it.key());
            return;
        }
    }
}

void BlackProgressIndicator::observedValueChanged(const QString &binding)
{
    const auto found = m_bindObservers.constFind(binding);
    if (found == m_bindObservers.constEnd() || !found->object)
        return;
    const QVariant value = found->object->property(found->keyPath.toUtf8().constData());
    if (!value.isValid() || value.isNull())
        return;
    bool ok = false;
    const double progress = value.toDouble(&ok);
    if (ok)
        setProgress(progress);
}

QVariantHash BlackProgressIndicator::findBindObserverDictionary(const QString &keyPath) const
{
    for (auto it = m_bindObservers.constBegin(); it != m_bindObservers.constEnd(); ++it) {
        if (it->keyPath == keyPath)
            return QVariantHash {{kBindingObserver, QVariant::fromValue<QObject *>(it->object.data())},
                                 {kBindingObserverKeypath, it->keyPath}};
    }
    return {};
}

void BlackProgressIndicator::unbindEverything()
{
    for (const Binding &record : std::as_const(m_bindObservers))
        QObject::disconnect(record.connection);
    m_bindObservers.clear();
}

QSize BlackProgressIndicator::sizeHint() const { return QSize(100, 14); }

void BlackProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    blackViewsDrawProgress(painter, QRectF(rect()), height(), m_progress);
}

BlackNSProgressIndicator::BlackNSProgressIndicator(QWidget *parent)
    : QWidget(parent)
{}

BlackNSProgressIndicator::~BlackNSProgressIndicator() = default;

void BlackNSProgressIndicator::setProgress(QObject *progress)
{
    m_progress = progress;
    update();
}

double BlackNSProgressIndicator::fractionCompleted() const
{
    return m_progress ? m_progress->property("fractionCompleted").toDouble() : 0.0;
}

QSize BlackNSProgressIndicator::sizeHint() const { return QSize(100, 14); }

void BlackNSProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    blackViewsDrawProgress(painter, QRectF(rect()), height(), fractionCompleted());
}

// --- Scroller and scroll view -------------------------------------------------------

BlackScroller::BlackScroller(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{}

BlackScroller::~BlackScroller() = default;

QRectF BlackScroller::knobRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return QRectF(style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this));
}

void BlackScroller::paintEvent(QPaintEvent *)
{
    // No track, only the knob.
    if (minimum() == maximum())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto theme = QLXWindowTheme::theme();
    const bool horizontal = isHoriz();
    const Knob knob = scrollerKnob(knobRect(), horizontal);
    QPainterPath rim;
    rim.addRoundedRect(knob.rim, knob.radius, knob.radius);
    painter.fillPath(rim, blackViewsValid(theme->strokeColor()));
    QPainterPath inner;
    inner.addRoundedRect(knob.inner, knob.radius, knob.radius);
    qlx_dark_drawing::fillPathWithGradient(painter, inner, theme->scrollerInnerGradient(), horizontal ? 90 : 0);
}

BlackScrollView::BlackScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    // The corner between the bars stays transparent.
    auto *corner = new QWidget(this);
    corner->setAutoFillBackground(false);
    corner->setAttribute(Qt::WA_TranslucentBackground);
    setCornerWidget(corner);
}

BlackScrollView::~BlackScrollView() = default;

QRect BlackScrollView::cornerRect() const
{
    const QScrollBar *h = horizontalScrollBar();
    const QScrollBar *v = verticalScrollBar();
    if (!h || !v || !h->isVisible() || !v->isVisible())
        return QRect();
    const QRect hf = h->parentWidget()->geometry();
    const QRect vf = v->parentWidget()->geometry();
    return QRect(hf.x() + hf.width(), hf.y(), vf.width(), hf.height());
}

// --- Colour well ---------------------------------------------------------------------

const QString BlackColorWell::kThemeKeyArchiveKey = QStringLiteral("themeKey");
const QString BlackColorWell::kUseTransparentWellArchiveKey = QStringLiteral("useTransparentWell");

BlackColorWell::BlackColorWell(QWidget *parent)
    : QWidget(parent)
    , m_themeKey(QLXHUDThemeManager::kDefaultThemeKey)
{}

BlackColorWell::~BlackColorWell() = default;

void BlackColorWell::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeString(m_themeKey, kThemeKeyArchiveKey);
    coder.encodeBool(m_useTransparentWell, kUseTransparentWellArchiveKey);
}

void BlackColorWell::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_isBeingDecoded = true;
    m_themeKey = QLXHUDThemeManager::kDefaultThemeKey;
    if (coder.containsValueForKey(kThemeKeyArchiveKey)) {
        const QVariant value = coder.decodeVariant(kThemeKeyArchiveKey);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            m_themeKey = value.toString();
    }
    if (coder.containsValueForKey(kUseTransparentWellArchiveKey)) {
        const QVariant value = coder.decodeVariant(kUseTransparentWellArchiveKey);
        if (value.typeId() == QMetaType::Bool)
            m_useTransparentWell = value.toBool();
    }
    m_isBeingDecoded = false;
    update();
}

void BlackColorWell::setColor(const QColor &colour)
{
    m_color = colour;
    update();
}

void BlackColorWell::setUseTransparentWell(bool use)
{
    m_useTransparentWell = use;
    update();
}

void BlackColorWell::setActive(bool active)
{
    m_active = active;
    update();
}

void BlackColorWell::setBordered(bool bordered)
{
    m_bordered = bordered;
    update();
}

QSize BlackColorWell::sizeHint() const { return QSize(44, 23); }

void BlackColorWell::drawWellInside(QPainter &painter, const QRectF &rect)
{
    if (QLXWindowTheme::disabled()) {
        painter.fillRect(rect.adjusted(2, 2, -2, -2), m_color);
        return;
    }
    QColor colour = m_color;
    if (m_useTransparentWell) {
        const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
        colour = QColor::fromRgbF(m_color.redF(), m_color.greenF(), m_color.blueF(), float(hud->alphaValue()));
    }
    painter.fillRect(wellInside(rect, m_bordered), colour);
}

void BlackColorWell::paintEvent(QPaintEvent *)
{
    if (m_isBeingDecoded)
        return;
    QPainter painter(this);
    const QRectF bounds(rect());
    if (QLXWindowTheme::disabled()) {
        // The platform's look: a framed swatch.
        QStyleOptionFrame option;
        option.initFrom(this);
        option.lineWidth = 1;
        style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
        drawWellInside(painter, bounds);
        return;
    }
    const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
    QPainterPath path;
    path.addRect(bounds);
    // Active: the highlight gradient with its first colour at the bottom;
    // otherwise the normal one with its first colour on top.
    if (m_active)
        qlx_dark_drawing::fillPathWithGradient(painter, path, hud->highlightGradient(), blackViewsControlAngle(90));
    else
        qlx_dark_drawing::fillPathWithGradient(painter, path, hud->normalGradient(), blackViewsControlAngle(270));
    painter.setPen(QPen(blackViewsValid(hud->strokeColor()), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    drawWellInside(painter, bounds);
}
