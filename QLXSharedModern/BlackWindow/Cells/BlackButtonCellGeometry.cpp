#include "QLXSharedModern/BlackWindow/Cells/BlackButtonCell.h"

#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"

namespace black_button_geometry {

QRectF titleRect(const QRectF &frame, quint64 buttonType)
{
    if (buttonType == kSwitchButton || buttonType == kRadioButton)
        return frame;
    return QRectF(frame.x() + 5, frame.y(), frame.width() - 10, frame.height() - 2);
}

QPointF imageOrigin(const QRectF &frame, const QSizeF &imageSize, int imagePosition)
{
    const double y = frame.y() + frame.height() / 2 - imageSize.height() / 2;
    double x = frame.x() + 5;
    switch (imagePosition) {
    case kImageOnly: x = frame.x() + frame.width() / 2 - imageSize.width() / 2; break;
    case kImageLeft: x = frame.x() + 5; break;
    case kImageRight: x = frame.x() + frame.width() - imageSize.width() - 5; break;
    case kImageBelow:
    case kImageAbove:
    case kImageOverlaps: x = frame.x(); break;
    default: break;
    }
    return QPointF(x, y);
}

ButtonRects texturedRoundedRects(const QRectF &frame, quint64 controlSize, double normalRadius, double smallRadius)
{
    QRectF f(frame.x() + 1, frame.y(), frame.width() - 2, frame.height());
    double radius = normalRadius;
    QRectF drawn;
    switch (controlSize) {
    case ControlSize::kSmall:
        radius = smallRadius;
        f = QRectF(f.x(), f.y() + 2.5, f.width(), f.height() - 3);
        drawn = QRectF(f.x(), f.y() - 1, f.width(), f.height() + 0.5);
        break;
    case ControlSize::kMini:
        radius = smallRadius;
        drawn = f;
        break;
    default: // regular, and large drawn like regular
        f = QRectF(f.x(), f.y() + 2, f.width(), f.height() - 4);
        drawn = f;
        break;
    }
    drawn = qlx_dark_drawing::integralRectNearest(drawn).adjusted(-0.5, -0.5, 0.5, 0.5);
    const QRectF content(f.x(), f.y() + 0.5, f.width(), f.height());
    return ButtonRects {drawn, content, content, radius};
}

ButtonRects roundRectRects(const QRectF &frame, quint64 controlSize)
{
    QRectF r(frame.x() + 1.5, frame.y(), frame.width() - 3, frame.height());
    if (controlSize == ControlSize::kMini)
        r = QRectF(r.x(), r.y() + 1, r.width(), r.height() - 5);
    else
        r.setHeight(r.height() - 3);
    return ButtonRects {r, r.translated(0, 1), r, r.height() / 2};
}

ButtonRects smallSquareRects(const QRectF &frame, double boundsHeight)
{
    const double height = (boundsHeight < 0 ? frame.height() : boundsHeight) - 3;
    const QRectF r(frame.x() + 1.5, frame.y() + 0.5, frame.width() - 3, height);
    return ButtonRects {r, r, r, 0};
}

ButtonRects roundedRects(const QRectF &frame, quint64 controlSize)
{
    QRectF r(frame.x() + 0.5, frame.y(), frame.width() - 1, frame.height() - 1);
    QRectF title;
    switch (controlSize) {
    case ControlSize::kSmall:
        r = QRectF(r.x() + 4, r.y() + 5, r.width() - 8, r.height() - 11);
        title = r.translated(0, 1);
        break;
    case ControlSize::kMini:
        r.translate(0, -1);
        title = r.translated(0, 1);
        break;
    default:
        r = QRectF(r.x() + 4, r.y() + 4, r.width() - 8, r.height() - 12);
        title = r;
        break;
    }
    return ButtonRects {r, title, r, r.height() / 2};
}

ButtonRects recessedRects(const QRectF &frame, quint64 controlSize)
{
    QRectF r(frame.x() + 0.5, frame.y() + 0.5, frame.width() - 1, frame.height() - 1);
    QRectF title;
    switch (controlSize) {
    case ControlSize::kSmall:
        r = QRectF(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 3);
        title = r.translated(0, 1);
        break;
    case ControlSize::kMini:
        r.translate(0, -1);
        title = r.translated(0, 1);
        break;
    default:
        r = QRectF(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 4);
        title = r;
        break;
    }
    return ButtonRects {r, title, r, r.height() / 2};
}

CheckLayout checkLayout(const QRectF &frame, quint64 controlSize, int imagePosition, bool isRadio, CheckHost host,
                        double boundsHeight, int rows)
{
    const double x = frame.x() + 0.5;
    const double y = frame.y() + 0.5;
    const double w = frame.width();
    const double h = frame.height();
    double yPrime = y + boundsHeight / 2 - h / 2;
    if (host == CheckHost::kMatrix)
        yPrime = y + (boundsHeight / 2) / double(qMax(1, rows)) - h / 2;
    else if (host == CheckHost::kTableOrOutline)
        yPrime = y;

    QRectF box(x, yPrime, w, h);
    QRectF title(x, yPrime, w, h);
    switch (controlSize) {
    case ControlSize::kSmall:
        box.setSize(QSizeF(11, 10));
        // The frame's own origin counts: a frame lower down puts its box lower.
        box.moveTop(frame.y() + h - 13);
        break;
    case ControlSize::kMini:
        box.setSize(QSizeF(9, 8));
        box.moveTop(yPrime + 5);
        break;
    default:
        box.setSize(QSizeF(13, 12));
        box.moveTop(yPrime + 2);
        break;
    }
    if (isRadio)
        box.setHeight(box.width());

    switch (imagePosition) {
    case kImageLeft:
        if (controlSize == ControlSize::kSmall) {
            title.moveLeft(x + box.width() + 2);
        } else if (controlSize == ControlSize::kMini) {
            box.moveLeft(x + 4);
            title.moveLeft(box.x() + box.width() + 4);
        } else {
            box.moveLeft(x + 2);
            title.moveLeft(box.x() + box.width() + 5);
            title.moveTop(title.y() - 2);
        }
        title.setWidth(frame.x() + w - title.x());
        break;
    case kImageOnly: {
        double left = x - 0.5;
        if (controlSize == ControlSize::kSmall)
            left = x;
        else if (controlSize == ControlSize::kMini)
            left = x + 0.5;
        box.moveLeft(left + w / 2 - box.width() / 2);
        break;
    }
    case kImageRight:
        box.moveLeft(frame.x() + w - box.width() - 1.5);
        title.moveLeft(title.x() + 2);
        if (controlSize == ControlSize::kSmall)
            title.moveTop(title.y() - 1);
        else if (controlSize != ControlSize::kMini)
            title.moveTop(title.y() - 2);
        title.setWidth(box.x() - title.x() - 5);
        break;
    default:
        box.moveLeft(x);
        title = QRectF(x, yPrime, w, h);
        break;
    }
    return CheckLayout {box, title};
}

QPolygonF tickPoints(const QRectF &box)
{
    const double cy = box.y() + box.height() / 2;
    QPolygonF points;
    points << QPointF(box.x() + 3, cy - 2) << QPointF(box.x() + box.width() / 2, cy + 2)
           << QPointF(box.x() + box.width() / 2, cy + 2) << QPointF(box.x() + box.width() - 1, box.y() - 2);
    return points;
}

QLineF mixedBar(const QRectF &box)
{
    const double cy = box.y() + box.height() / 2;
    return QLineF(box.x() + 3, cy, box.x() + box.width() - 3, cy);
}

QRectF radioDot(const QRectF &box, quint64 controlSize)
{
    double inset = 4;
    if (controlSize == ControlSize::kSmall)
        inset = 3.5;
    else if (controlSize == ControlSize::kMini)
        inset = 3;
    return box.adjusted(inset, inset, -inset, -inset);
}

double tickWidth(quint64 controlSize) { return controlSize == ControlSize::kMini ? 1.5 : 2.0; }

bool showsAlternate(int showsStateBy, int highlightsBy, bool highlighted, int state)
{
    return (showsStateBy == 0 && highlightsBy == kContentsMask && highlighted)
           || (showsStateBy == kContentsMask && highlightsBy == (kContentsMask | kPushInMask) && state == kStateOn);
}

HUDFill hudFillChoice(bool enabled, int showsStateBy, int highlightsBy, int state, bool highlighted)
{
    if (!enabled)
        return HUDFill::kDisabled;
    const int grayAndBackground = kChangeGrayMask | kChangeBackgroundMask;
    if (showsStateBy == grayAndBackground
        && (highlightsBy == (grayAndBackground | kPushInMask) || highlightsBy == grayAndBackground))
        return state == kStateOn ? HUDFill::kHighlight : HUDFill::kNormal;
    return highlighted ? HUDFill::kPushed : HUDFill::kNormal;
}

RecessedFill recessedFillChoice(bool enabled, int state, bool mouseIn)
{
    if (!enabled)
        return RecessedFill::kNone;
    if (state == kStateOn)
        return RecessedFill::kPushed;
    return mouseIn ? RecessedFill::kHighlight : RecessedFill::kNormal;
}

TexturedLook texturedLook(bool enabled, bool isDefault, bool highlighted)
{
    if (!enabled)
        return TexturedLook {TexturedGradient::kDisabled, 90, TexturedBorder::kInactive};
    if (isDefault || highlighted)
        return TexturedLook {TexturedGradient::kHighlighted, highlighted ? 270.0 : 90.0, TexturedBorder::kHighlighted};
    return TexturedLook {TexturedGradient::kNormal, 90, TexturedBorder::kNormal};
}

CheckFill checkFill(bool enabled, bool highlighted, int state)
{
    if (!enabled)
        return CheckFill::kDisabledAt90;
    if (highlighted)
        return CheckFill::kHighlightedAt270;
    return state != kStateOff ? CheckFill::kHighlightedAt90 : CheckFill::kNone;
}

CheckBorder checkBorder(bool enabled, bool highlighted, int state)
{
    if (!enabled)
        return CheckBorder::kDisabledText;
    return (highlighted || state != kStateOff) ? CheckBorder::kHighlighted : CheckBorder::kStroke;
}

} // namespace black_button_geometry
