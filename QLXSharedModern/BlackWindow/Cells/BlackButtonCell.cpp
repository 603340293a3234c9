#include "QLXSharedModern/BlackWindow/Cells/BlackButtonCell.h"

#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"
#include "QLXSharedModern/BlackWindow/QLXHUDThemeManager.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

using namespace black_button_geometry;

const QString BlackButtonCell::kThemeKeyArchiveKey = QStringLiteral("themeKey");
const QString BlackButtonCell::kButtonTypeArchiveKey = QStringLiteral("BlackButtonCellButtonType");

namespace {

void blackButtonSetPenColour(QPainter &painter, const QColor &colour, double width)
{
    QPen pen(colour.isValid() ? colour : QColor(Qt::transparent));
    pen.setWidthF(width);
    painter.setPen(pen);
}

QColor blackButtonValidColour(const QColor &colour) { return colour.isValid() ? colour : QColor(Qt::transparent); }

} // namespace

BlackButtonCell::BlackButtonCell(QAbstractButton *control)
    : BlackButtonCell(control, nullptr)
{}

BlackButtonCell::BlackButtonCell(QAbstractButton *control, const std::shared_ptr<QLXWindowTheme> &theme)
    : QLXDarkCell(control)
    , m_themeKey(QLXHUDThemeManager::kDefaultThemeKey)
    , m_theme(theme ? theme : QLXWindowTheme::theme())
{
    adoptButtonDefaults();
}

BlackButtonCell::~BlackButtonCell() = default;

void BlackButtonCell::adoptButtonDefaults()
{
    QAbstractButton *b = button();
    if (!b)
        return;
    if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b)) {
        m_bezelStyle = kBezelRegularSquare;
        m_showsStateBy = kContentsMask;
        m_highlightsBy = kContentsMask | kPushInMask;
        m_imagePosition = kImageLeft;
    } else {
        m_imagePosition = b->icon().isNull() ? kNoImage : (b->text().isEmpty() ? kImageOnly : kImageLeft);
    }
}

QAbstractButton *BlackButtonCell::button() const { return qobject_cast<QAbstractButton *>(controlView()); }

quint64 BlackButtonCell::controlSize() const { return ControlSize::controlSize(controlView()); }

// --- Archive -------------------------------------------------------------------

void BlackButtonCell::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeString(m_themeKey, kThemeKeyArchiveKey);
    coder.encodeInt64(qint64(m_cellButtonType), kButtonTypeArchiveKey);
}

void BlackButtonCell::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_themeKey = QLXHUDThemeManager::kDefaultThemeKey;
    if (coder.containsValueForKey(kThemeKeyArchiveKey)) {
        // Only a text counts; anything else keeps the default key.
        const QVariant value = coder.decodeVariant(kThemeKeyArchiveKey);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            m_themeKey = value.toString();
    }
    m_theme = QLXWindowTheme::theme();
}

BlackButtonCell *BlackButtonCell::copyForControl(QAbstractButton *control) const
{
    auto *copy = new BlackButtonCell(control, m_theme);
    copy->m_themeKey = m_themeKey;
    copy->m_cellButtonType = m_cellButtonType;
    copy->m_bezelStyle = m_bezelStyle;
    copy->m_highlightsBy = m_highlightsBy;
    copy->m_showsStateBy = m_showsStateBy;
    copy->m_imagePosition = m_imagePosition;
    copy->m_alternateTitle = m_alternateTitle;
    copy->m_alternateImage = m_alternateImage;
    copy->m_showsBorderOnlyWhileMouseInside = m_showsBorderOnlyWhileMouseInside;
    return copy;
}

// --- Fields --------------------------------------------------------------------

void BlackButtonCell::setButtonType(quint64 type)
{
    m_cellButtonType = type;
    QAbstractButton *b = button();
    if (!b)
        return;
    switch (type) {
    case kPushOnPushOffButton:
    case kToggleButton:
    case kSwitchButton:
    case kOnOffButton:
        b->setCheckable(true);
        b->setAutoExclusive(false);
        break;
    case kRadioButton:
        b->setCheckable(true);
        b->setAutoExclusive(true);
        break;
    default:
        b->setAutoExclusive(false);
        b->setCheckable(false);
        break;
    }
    b->update();
}

void BlackButtonCell::setTheme(const std::shared_ptr<QLXWindowTheme> &theme)
{
    m_theme = theme ? theme : QLXWindowTheme::theme();
    if (controlView())
        controlView()->update();
}

void BlackButtonCell::setIsRadioButton(bool radio)
{
    if (radio)
        setButtonType(kRadioButton);
}

void BlackButtonCell::setBezelStyle(int style)
{
    m_bezelStyle = style;
    if (controlView())
        controlView()->update();
}

void BlackButtonCell::setImagePosition(int position)
{
    m_imagePosition = position;
    if (controlView())
        controlView()->update();
}

void BlackButtonCell::setAlternateTitle(const QString &title)
{
    m_alternateTitle = title;
    if (controlView())
        controlView()->update();
}

void BlackButtonCell::setAlternateImage(const QIcon &image)
{
    m_alternateImage = image;
    if (controlView())
        controlView()->update();
}

int BlackButtonCell::state() const
{
    const QAbstractButton *b = button();
    if (!b)
        return kStateOff;
    if (const auto *box = qobject_cast<const QCheckBox *>(b)) {
        switch (box->checkState()) {
        case Qt::PartiallyChecked: return kStateMixed;
        case Qt::Checked: return kStateOn;
        default: return kStateOff;
        }
    }
    return b->isChecked() ? kStateOn : kStateOff;
}

bool BlackButtonCell::isHighlighted() const
{
    const QAbstractButton *b = button();
    return m_highlightedByCell || (b && b->isDown());
}

void BlackButtonCell::setHighlighted(bool highlighted)
{
    m_highlightedByCell = highlighted;
    if (controlView())
        controlView()->update();
}

void BlackButtonCell::setValueForKey(const QVariant &value, const QString &key)
{
    if (key == QLatin1String("inspectedType")) {
        switch (value.toInt()) {
        case 2: setButtonType(kSwitchButton); break;
        case 3: setButtonType(kRadioButton); break;
        default: setButtonType(kMomentaryLightButton); break;
        }
    }
    if (QWidget *control = controlView())
        control->setProperty(key.toUtf8().constData(), value);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "%@ - Set %@ to %@", description(), key, value.toString());
}

QString BlackButtonCell::description() const
{
    const QAbstractButton *b = button();
    return QStringLiteral("<BlackButtonCell %1 '%2' type %3 bezel %4>")
        .arg(b ? b->objectName() : QString(), b ? b->text() : QString())
        .arg(m_cellButtonType)
        .arg(m_bezelStyle);
}

// --- Undo tracking ---------------------------------------------------------------

void BlackButtonCell::setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                                  const QString &keyPath)
{
    m_tracking.setTrackingTarget(target);
    m_tracking.setKeyPath(keyPath);
}

void BlackButtonCell::afterControlTracking(TrackingPhase phase)
{
    // The start once the button is down; the end after its release (and
    // the action it sends) wherever the pointer was let go.
    if (phase == TrackingPhase::kPress)
        m_tracking.sendUndoEventStarted();
    else
        m_tracking.sendUndoEventCompleted();
}

bool BlackButtonCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == controlView() && m_showsBorderOnlyWhileMouseInside) {
        if (event->type() == QEvent::Enter)
            mouseEntered();
        else if (event->type() == QEvent::Leave)
            mouseExited();
    }
    return QLXDarkCell::eventFilter(watched, event);
}

void BlackButtonCell::mouseEntered()
{
    m_isMouseIn = true;
    if (m_bezelStyle == kBezelRecessed)
        setHighlighted(true);
}

void BlackButtonCell::mouseExited()
{
    m_isMouseIn = false;
    if (m_bezelStyle == kBezelRecessed)
        setHighlighted(false);
}

void BlackButtonCell::reportButtonState() const
{
    const auto bit = [](int mask, int flag) { return (mask & flag) ? 1 : 0; };
    QLXLogInArea(kLoggingBlackControls, kQLXLogFlagVerbose, kQLXLogAsync, "State: %li, Highlghted: %d, Mouse in: %d",
                 qint64(state()), int(isHighlighted()), int(m_isMouseIn));
    QLXLogInArea(kLoggingBlackControls, kQLXLogFlagVerbose, kQLXLogAsync,
                 "SSB PushIn: %d, ShowAlternate: %d, SwapControlColor: %d, ChangeBackPixels: %d",
                 bit(m_showsStateBy, kPushInMask), bit(m_showsStateBy, kContentsMask),
                 bit(m_showsStateBy, kChangeGrayMask), bit(m_showsStateBy, kChangeBackgroundMask));
    QLXLogInArea(kLoggingBlackControls, kQLXLogFlagVerbose, kQLXLogAsync,
                 "HShould PushIn: %d, HShowAlternate: %d, HSwapControlColor: %d, HChangeBackPixels: %d",
                 bit(m_highlightsBy, kPushInMask), bit(m_highlightsBy, kContentsMask),
                 bit(m_highlightsBy, kChangeGrayMask), bit(m_highlightsBy, kChangeBackgroundMask));
}

// --- Drawing ---------------------------------------------------------------------

bool BlackButtonCell::drawsControlElement(QStyle::ControlElement element) const
{
    return element == QStyle::CE_PushButton || element == QStyle::CE_CheckBox || element == QStyle::CE_RadioButton;
}

bool BlackButtonCell::drawsComplexControl(QStyle::ComplexControl control) const
{
    return control == QStyle::CC_ToolButton;
}

void BlackButtonCell::drawWithFrame(QPainter &painter, const QRectF &frameIn)
{
    if (frameIn.isEmpty() || frameIn.height() <= 1)
        return;
    QRectF frame = frameIn;
    if (const QAbstractButton *b = button())
        frame.setHeight(b->sizeHint().height());
    switch (m_bezelStyle) {
    case kBezelRounded: drawRoundedButtonInFrame(painter, frame); break;
    case kBezelSmallSquare: drawSmallSquareButtonInFrame(painter, frame); break;
    case kBezelTexturedRounded: drawTexturedRoundedButtonInFrame(painter, frame); break;
    case kBezelRoundRect: drawRoundRectButtonInFrame(painter, frame); break;
    case kBezelRecessed: drawRecessedButtonInFrame(painter, frame); break;
    default: break;
    }
    if ((m_cellButtonType == kSwitchButton || m_cellButtonType == kRadioButton) && m_imagePosition != kNoImage)
        drawImage(painter, button() ? button()->icon() : QIcon(), frame);
}

QRectF BlackButtonCell::drawTitle(QPainter &painter, const QString &title, const QRectF &frame)
{
    const QRectF t = titleRect(frame, m_cellButtonType);
    QString text = title;
    if (showsAlternate(m_showsStateBy, m_highlightsBy, isHighlighted(), state()) && !m_alternateTitle.isEmpty())
        text = m_alternateTitle;
    if (!text.isEmpty()) {
        const bool enabled = controlView() && controlView()->isEnabled();
        painter.save();
        painter.setPen(blackButtonValidColour(enabled ? m_theme->textColor() : m_theme->disabledTextColor()));
        if (controlView())
            painter.setFont(controlView()->font());
        const bool boxed = m_cellButtonType == kSwitchButton || m_cellButtonType == kRadioButton;
        painter.drawText(t, int(boxed ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter), text);
        painter.restore();
    }
    return t;
}

QSizeF BlackButtonCell::imageSize(const QIcon &image) const
{
    if (image.isNull())
        return QSizeF();
    const QAbstractButton *b = button();
    const QSize wanted = b ? b->iconSize() : QSize(16, 16);
    return QSizeF(image.actualSize(wanted));
}

void BlackButtonCell::drawImage(QPainter &painter, const QIcon &image, const QRectF &frame)
{
    if (!image.isNull() && image.isMask()) {
        // A template image keeps the platform's drawing.
        image.paint(&painter, frame.toRect());
        return;
    }
    if (m_cellButtonType == kRadioButton) {
        drawCheckInFrame(painter, frame, true);
        return;
    }
    if (m_cellButtonType == kSwitchButton) {
        drawCheckInFrame(painter, frame, false);
        return;
    }
    QIcon shown = image;
    if (showsAlternate(m_showsStateBy, m_highlightsBy, isHighlighted(), state()) && !m_alternateImage.isNull())
        shown = m_alternateImage;
    if (shown.isNull())
        return;
    const QSizeF size = imageSize(shown);
    const QPointF origin = imageOrigin(frame, size, m_imagePosition);
    const bool enabled = controlView() && controlView()->isEnabled();
    const QPixmap pixmap = shown.pixmap(size.toSize(), painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.setOpacity(enabled ? m_theme->activeButtonImageAlpha() : m_theme->inactiveButtonImageAlpha());
    painter.drawPixmap(QRectF(origin, size), pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    painter.restore();
}

void BlackButtonCell::drawTexturedRoundedButtonInFrame(QPainter &painter, const QRectF &frame)
{
    const ButtonRects rects = texturedRoundedRects(frame, controlSize(), m_theme->normalButtonRadius(),
                                                   m_theme->smallButtonRadius());
    QPainterPath path;
    path.addRoundedRect(rects.shape, rects.radius, rects.radius);
    const auto *push = qobject_cast<const QPushButton *>(controlView());
    const bool isDefault = push && push->isDefault();
    const bool enabled = controlView() && controlView()->isEnabled();
    const TexturedLook look = texturedLook(enabled, isDefault, isHighlighted());
    QLXGradientRef gradient = m_theme->texturedButtonGradient();
    if (look.gradient == TexturedGradient::kHighlighted)
        gradient = m_theme->texturedButtonHighlightedGradient();
    else if (look.gradient == TexturedGradient::kDisabled)
        gradient = m_theme->texturedButtonDisabledGradient();
    qlx_dark_drawing::fillPathWithGradient(painter, path, gradient, look.angle);
    QColor border = m_theme->texturedButtonBorderColor();
    if (look.border == TexturedBorder::kHighlighted)
        border = m_theme->texturedButtonHighlightedBorderColor();
    else if (look.border == TexturedBorder::kInactive)
        border = m_theme->texturedButtonBorderInactiveColor();
    painter.save();
    blackButtonSetPenColour(painter, border, 0.5);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
    const QAbstractButton *b = button();
    if (m_imagePosition != kImageOnly)
        drawTitle(painter, b ? b->text() : QString(), rects.title);
    if (m_imagePosition != kNoImage)
        drawImage(painter, b ? b->icon() : QIcon(), rects.image);
}

namespace {

QLXGradientRef blackButtonHudGradient(const QLXHUDGradientTheme &hud, HUDFill fill, bool complex)
{
    switch (fill) {
    case HUDFill::kHighlight: return complex ? hud.highlightComplexGradient() : hud.highlightGradient();
    case HUDFill::kPushed: return complex ? hud.pushedComplexGradient() : hud.pushedGradient();
    case HUDFill::kDisabled: return complex ? hud.disabledNormalComplexGradient() : hud.disabledNormalGradient();
    default: return complex ? hud.normalComplexGradient() : hud.normalGradient();
    }
}

QColor blackButtonHudSolid(const QLXHUDGradientTheme &hud, HUDFill fill)
{
    switch (fill) {
    case HUDFill::kHighlight: return hud.highlightSolidFill();
    case HUDFill::kPushed: return hud.pushedSolidFill();
    case HUDFill::kDisabled: return hud.disabledNormalSolidFill();
    default: return hud.normalSolidFill();
    }
}

} // namespace

void BlackButtonCell::drawRoundRectButtonInFrame(QPainter &painter, const QRectF &frame)
{
    const ButtonRects rects = roundRectRects(frame, controlSize());
    reportButtonState();
    drawHudBezel(painter, qlx_dark_drawing::capsulePath(rects.shape, 0.5), rects, false);
}

void BlackButtonCell::drawSmallSquareButtonInFrame(QPainter &painter, const QRectF &frame)
{
    const ButtonRects rects = smallSquareRects(frame, controlView() ? controlView()->height() : -1.0);
    QPainterPath path;
    path.addRect(rects.shape);
    drawHudBezel(painter, path, rects, true);
}

void BlackButtonCell::drawHudBezel(QPainter &painter, const QPainterPath &path, const ButtonRects &rects,
                                   bool squareGradient)
{
    const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
    const bool enabled = controlView() && controlView()->isEnabled();
    QPen darkPen(blackButtonValidColour(hud->darkStrokeColor()));
    darkPen.setWidthF(1);
    qlx_dark_drawing::strokePathWithShadow(painter, path, darkPen, enabled ? hud->dropShadow() : QLXShadowRef());
    const HUDFill fill = hudFillChoice(enabled, m_showsStateBy, m_highlightsBy, state(), isHighlighted());
    qlx_dark_drawing::fillPathWithGradient(painter, path, blackButtonHudGradient(*hud, fill, squareGradient), 90);
    QPen pen(blackButtonValidColour(hud->strokeColor()));
    pen.setWidthF(1);
    painter.strokePath(path, pen);
    const QAbstractButton *b = button();
    if (m_imagePosition != kImageOnly)
        drawTitle(painter, b ? b->text() : QString(), rects.title);
    if (m_imagePosition != kNoImage)
        drawImage(painter, b ? b->icon() : QIcon(), rects.image);
}

void BlackButtonCell::drawRoundedButtonInFrame(QPainter &painter, const QRectF &frame)
{
    const ButtonRects rects = roundedRects(frame, controlSize());
    const QPainterPath path = qlx_dark_drawing::capsulePath(rects.shape, 0.5);
    const bool enabled = controlView() && controlView()->isEnabled();
    if (enabled) {
        const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
        const HUDFill fill = hudFillChoice(enabled, m_showsStateBy, m_highlightsBy, state(), isHighlighted());
        painter.fillPath(path, blackButtonValidColour(blackButtonHudSolid(*hud, fill)));
    }
    const QAbstractButton *b = button();
    if (m_imagePosition != kImageOnly)
        drawTitle(painter, b ? b->text() : QString(), rects.title);
    if (m_imagePosition != kNoImage)
        drawImage(painter, b ? b->icon() : QIcon(), rects.image);
}

void BlackButtonCell::drawRecessedButtonInFrame(QPainter &painter, const QRectF &frame)
{
    const ButtonRects rects = recessedRects(frame, controlSize());
    const QPainterPath path = qlx_dark_drawing::capsulePath(rects.shape, 0.5);
    const bool enabled = controlView() && controlView()->isEnabled();
    const RecessedFill fill = recessedFillChoice(enabled, state(), m_isMouseIn);
    if (fill != RecessedFill::kNone) {
        const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
        QColor colour = hud->normalSolidFill();
        if (fill == RecessedFill::kPushed) {
            colour = hud->pushedSolidFill();
            m_isMouseIn = false;
        } else if (fill == RecessedFill::kHighlight) {
            colour = hud->highlightSolidFill();
        }
        painter.fillPath(path, blackButtonValidColour(colour));
    }
    const QAbstractButton *b = button();
    if (m_imagePosition != kImageOnly)
        drawTitle(painter, b ? b->text() : QString(), rects.title);
    if (m_imagePosition != kNoImage)
        drawImage(painter, b ? b->icon() : QIcon(), rects.image);
}

void BlackButtonCell::drawCheckInFrame(QPainter &painter, const QRectF &frame, bool isRadio)
{
    QWidget *control = controlView();
    CheckHost host = CheckHost::kPlain;
    if (control && control->parentWidget()
        && qobject_cast<QAbstractItemView *>(control->parentWidget()->parentWidget()))
        host = CheckHost::kTableOrOutline;
    const double boundsHeight = control ? control->height() : frame.height();
    const quint64 size = controlSize();
    const CheckLayout layout = checkLayout(frame, size, m_imagePosition, isRadio, host, boundsHeight);
    QPainterPath path;
    if (isRadio)
        path.addEllipse(layout.box);
    else
        path.addRoundedRect(layout.box, m_theme->checkboxCornerRadius(), m_theme->checkboxCornerRadius());

    const bool enabled = control && control->isEnabled();
    const bool highlighted = isHighlighted();
    const int cellState = state();
    QColor border = m_theme->strokeColor();
    switch (checkBorder(enabled, highlighted, cellState)) {
    case CheckBorder::kHighlighted: border = m_theme->texturedButtonHighlightedBorderColor(); break;
    case CheckBorder::kDisabledText: border = m_theme->disabledTextColor(); break;
    default: break;
    }
    QPen borderPen(blackButtonValidColour(border));
    borderPen.setWidthF(1);
    // Shadow pass, then the fill over it, then the border.
    if (enabled && m_theme->buttonDropShadow())
        qlx_dark_drawing::strokePathWithShadow(painter, path, borderPen, m_theme->buttonDropShadow());
    switch (checkFill(enabled, highlighted, cellState)) {
    case CheckFill::kHighlightedAt270:
        qlx_dark_drawing::fillPathWithGradient(painter, path, m_theme->texturedButtonHighlightedGradient(), 270);
        break;
    case CheckFill::kHighlightedAt90:
        qlx_dark_drawing::fillPathWithGradient(painter, path, m_theme->texturedButtonHighlightedGradient(), 90);
        break;
    case CheckFill::kDisabledAt90:
        qlx_dark_drawing::fillPathWithGradient(painter, path, m_theme->texturedButtonDisabledGradient(), 90);
        break;
    default: break;
    }
    painter.strokePath(path, borderPen);

    const QColor mark = blackButtonValidColour(enabled ? m_theme->checkboxTickColour()
                                                       : m_theme->disabledStrokeColor());
    if (cellState == kStateOn && isRadio) {
        QPainterPath dot;
        dot.addEllipse(radioDot(layout.box, size));
        painter.fillPath(dot, mark);
    } else if (cellState == kStateOn) {
        QPen pen(mark);
        pen.setWidthF(tickWidth(size));
        painter.save();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(tickPoints(layout.box));
        painter.restore();
    } else if (cellState == kStateMixed) {
        QPen pen(mark);
        pen.setWidthF(2);
        painter.save();
        painter.setPen(pen);
        painter.drawLine(mixedBar(layout.box));
        painter.restore();
    }
    const QAbstractButton *b = button();
    if (m_imagePosition != kImageOnly && b && !b->text().isEmpty())
        drawTitle(painter, b->text(), layout.title);
}
