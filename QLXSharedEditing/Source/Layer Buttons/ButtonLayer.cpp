#include "QLXSharedEditing/Source/Layer Buttons/ButtonLayer.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/VirtualKey.h"
#include "Platform/Layers/LayerDrawing.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QPointer>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>

#include <cmath>
#include <exception>

namespace {

QColor halfWay(const QColor &from, const QColor &to)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF((a.redF() + b.redF()) / 2, (a.greenF() + b.greenF()) / 2, (a.blueF() + b.blueF()) / 2,
                            (a.alphaF() + b.alphaF()) / 2);
}

bool isEscape(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Escape)
        return true;
    const auto code = plat::KeyCodeTable::codeForEvdevXKeycode(event.nativeScanCode());
    return code && *code == plat::VirtualKey::kEscape;
}

} // namespace

// Takes the events of the widget showing the button's tree while a press
// runs: drags follow the pointer in and out, Escape ends the press, the
// release (passed on afterwards) runs the action when inside.
class ButtonLayer::PressFilter : public QObject
{
public:
    PressFilter(ButtonLayer &button, QObject *watched)
        : m_button(&button)
        , m_watched(watched)
    {
        watched->installEventFilter(this);
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    ~PressFilter() override
    {
        if (m_watched)
            m_watched->removeEventFilter(this);
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }
    void detach() { m_button = nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_button)
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
            if (watched != m_watched)
                return false;
            if (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton) {
                m_button->mouseDragged(*static_cast<QMouseEvent *>(event));
                return true;
            }
            return false;
        case QEvent::KeyPress:
            if (isEscape(*static_cast<QKeyEvent *>(event))) {
                finish();
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease: {
            if (watched != m_watched)
                return false;
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            ButtonLayer *button = m_button;
            const bool inside = button->eventWithinLayerFrameOrOutside(*mouse);
            if (inside)
                button->performAction();
            finish();
            return false;
        }
        default: return false;
        }
    }

private:
    void finish()
    {
        if (ButtonLayer *button = m_button) {
            m_button = nullptr;
            button->endPress();
        }
    }

    ButtonLayer *m_button;
    QPointer<QObject> m_watched;
};

ButtonLayer::ButtonLayer()
{
    const std::shared_ptr<QLXWindowTheme> theme = QLXWindowTheme::theme();
    m_state = 0;
    m_backgroundBorderWidth = 1;
    m_backgroundBorderRadius = 1;
    m_drawBackground = true;
    m_drawBackgroundCircular = false;
    m_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_font.setPointSizeF(kSmallSystemFontSize);
    m_textColour = theme->textColor();
    m_enabled = true;
    m_backgroundFill = theme->texturedButtonBottomColor();
    m_selectedFill = theme->texturedButtonHighlightedTopColor();
    m_rolloverFill = halfWay(theme->texturedButtonHighlightedTopColor(), Qt::white);
}

ButtonLayer::~ButtonLayer()
{
    if (m_pressFilter) {
        m_pressFilter->detach();
        m_pressFilter->deleteLater();
    }
}

std::shared_ptr<ButtonLayer> ButtonLayer::layerWithSelector(Action selector, std::weak_ptr<void> target)
{
    auto button = std::make_shared<ButtonLayer>();
    button->setDelegate(std::static_pointer_cast<plat::LayerDelegate>(button));
    button->setSelectorAndTarget(std::move(selector), std::move(target));
    return button;
}

void ButtonLayer::setSelectorAndTarget(Action selector, std::weak_ptr<void> target)
{
    m_target = std::move(target);
    m_selector = std::move(selector);
}

void ButtonLayer::makeUsSizeOfSmallButton() { setFrame(QRectF(0, 0, 12, 12)); }
void ButtonLayer::makeUsSizeOfMediumButton() { setFrame(QRectF(0, 0, 20, 20)); }

void ButtonLayer::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    setNeedsDisplay();
}

void ButtonLayer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    setNeedsDisplay();
}

void ButtonLayer::setSelected(bool selected)
{
    m_selected = selected;
    setNeedsDisplay();
}

void ButtonLayer::setDrawBackground(bool draw)
{
    m_drawBackground = draw;
    setNeedsDisplay();
}

void ButtonLayer::setDrawBackgroundCircular(bool circular)
{
    m_drawBackgroundCircular = circular;
    setNeedsDisplay();
}

void ButtonLayer::setBackgroundBorderWidth(int width)
{
    m_backgroundBorderWidth = width;
    setNeedsDisplay();
}

void ButtonLayer::setBackgroundBorderRadius(int radius)
{
    m_backgroundBorderRadius = radius;
    setNeedsDisplay();
}

void ButtonLayer::setBackgroundFill(const QColor &fill)
{
    m_backgroundFill = fill;
    setNeedsDisplay();
}

void ButtonLayer::setSelectedFill(const QColor &fill)
{
    m_selectedFill = fill;
    setNeedsDisplay();
}

void ButtonLayer::setRolloverFill(const QColor &fill)
{
    m_rolloverFill = fill;
    setNeedsDisplay();
}

void ButtonLayer::setText(const QString &text)
{
    m_text = text;
    setNeedsDisplay();
}

void ButtonLayer::setTextColour(const QColor &colour)
{
    m_textColour = colour;
    setNeedsDisplay();
}

void ButtonLayer::setFont(const QFont &font)
{
    m_font = font;
    setNeedsDisplay();
}

QColor ButtonLayer::attributedTextColour() const
{
    return m_selected ? m_textColour : halfWay(m_textColour, Qt::black);
}

QSizeF ButtonLayer::attributedTextSize() const
{
    if (m_text.isNull())
        return QSizeF();
    return QFontMetricsF(m_font).size(Qt::TextSingleLine, m_text);
}

bool ButtonLayer::mouseMoved(const QMouseEvent &event)
{
    int newState = 0;
    if (eventWithinLayerFrameOrOutside(event) && m_enabled) {
        showTooltipSoon();
        newState = 1;
    } else {
        hideTooltip();
    }
    if (!hasTarget() || newState == m_state)
        return false;
    setState(newState);
    return true;
}

bool ButtonLayer::mouseDragged(const QMouseEvent &event)
{
    if (hasTarget())
        setState(eventWithinLayerFrameOrOutside(event) ? 2 : 0);
    return LayerWithEvents::mouseDragged(event);
}

bool ButtonLayer::mouseDown(const QMouseEvent &event)
{
    if (!eventWithinLayerFrameOrOutside(event) || !m_enabled || !hasTarget())
        return false;
    // The press takes the events of the window that shows the tree (the
    // application's active window need not be that one).
    plat::LayerHostWidget *host = plat::LayerHostWidget::hostOfLayer(*this);
    QWidget *window = host ? host->window() : nullptr;
    if (!window)
        window = owningWindow();
    if (!window || !host) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot handle mouse down, there appears to be no main window");
        return false;
    }
    setState(2);
    if (!m_pressFilter)
        m_pressFilter = new PressFilter(*this, host);
    return true;
}

bool ButtonLayer::isTrackingPress() const { return m_pressFilter != nullptr; }

void ButtonLayer::endPress()
{
    if (!m_pressFilter)
        return;
    m_pressFilter->detach();
    m_pressFilter->deleteLater();
    m_pressFilter = nullptr;
}

void ButtonLayer::performAction()
{
    setState(2);
    setNeedsDisplay();
    const std::shared_ptr<void> target = m_target.lock();
    if (m_selector && target) {
        try {
            m_selector(*this);
        } catch (const std::exception &exception) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Failed to call selector %s. Got exception %@", "action",
                   QString::fromUtf8(exception.what()));
        }
    } else if (target) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "*** Error, %@ does not respond to selector %s", buttonDescription(),
               "action");
    }
    setState(0);
    setNeedsDisplay();
}

void ButtonLayer::drawBackgroundAndBorder(QPainter &painter)
{
    const QRectF area = bounds();
    const double left = std::floor(area.x());
    const double bottom = std::floor(area.y());
    const QRectF integral(left, bottom, std::ceil(area.x() + area.width()) - left,
                          std::ceil(area.y() + area.height()) - bottom);
    const double inset = m_backgroundBorderWidth - 0.5;
    const QRectF shape = integral.adjusted(inset, inset, -inset, -inset);
    const QColor normal = m_selected ? m_selectedFill : m_backgroundFill;
    const QColor pressed = m_selected ? m_backgroundFill : m_selectedFill;
    QColor stroke = QColor::fromRgbF(0.75, 0.75, 0.75, 1.0);
    QColor fill = painter.brush().color();
    switch (m_state) {
    case 0: fill = normal; break;
    case 1: fill = m_rolloverFill; break;
    case 2:
        fill = pressed;
        stroke = QColor::fromRgbF(0.9, 0.9, 0.9, 1.0);
        break;
    default: break;
    }
    QPainterPath path;
    if (m_drawBackgroundCircular)
        path.addEllipse(shape);
    else
        path.addRoundedRect(shape, m_backgroundBorderRadius, m_backgroundBorderRadius);
    painter.fillPath(path, fill);
    painter.strokePath(path, QPen(stroke, 1.0));
}

void ButtonLayer::drawInContext(QPainter &painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_drawBackground)
        drawBackgroundAndBorder(painter);
    if (!m_text.isNull()) {
        const QRectF area = bounds();
        const QSizeF label = attributedTextSize();
        const QRectF rect(area.x() + area.width() / 2 - label.width() / 2, area.y() + 1.0, area.width(), area.height());
        painter.setFont(m_font);
        painter.setPen(attributedTextColour());
        plat::LayerDrawing::drawTextUpright(painter, rect, Qt::AlignLeft | Qt::AlignTop, m_text);
    }
    painter.restore();
}

QString ButtonLayer::buttonDescription() const { return QStringLiteral("<ButtonLayer: %1/%2>").arg(m_text, name()); }
