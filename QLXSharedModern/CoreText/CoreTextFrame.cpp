#include "QLXSharedModern/CoreText/CoreTextFrame.h"

#include "QLXSharedModern/CoreText/TextAttributes.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/GeometryFunctions.h"

#include "Platform/Foundation/Exception.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cmath>
#include <limits>

const QString CoreTextFrame::kNoFontException = QStringLiteral("NoFont");

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr int kSmallestTriedPointSize = 5;
constexpr int kLargestTriedPointSize = 1000;

void beep()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

bool fitsFully(const TextFramesetter &framesetter, const QSizeF &box, qsizetype length)
{
    TextFramesetter::Range range;
    const QSizeF suggested = framesetter.suggestFrameSize(box, &range);
    const bool heightFits = box.height() == kLargest || suggested.height() < box.height();
    const bool widthFits = box.width() == kLargest || suggested.width() < box.width();
    return heightFits && widthFits && range.length >= length;
}

} // namespace

CoreTextFrame::CoreTextFrame() = default;

CoreTextFrame::~CoreTextFrame() = default;

void CoreTextFrame::setRenderingBounds(const QRectF &bounds, quint64 verticalAlignment)
{
    if (NSRectEqualToRectWithTolerance(bounds, m_bounds, 1.0f) && verticalAlignment == m_verticalAlignment)
        return;
    m_bounds = bounds;
    m_verticalAlignment = verticalAlignment;
}

void CoreTextFrame::prepareForDrawingInContext(QPainter &painter) const
{
    painter.scale(1.0, -1.0);
    painter.translate(0.0, -m_bounds.height());
}

QRectF CoreTextFrame::suggestedFrameRect() { return QRectF(QPointF(0, 0), suggestedFrameSize()); }

QSizeF CoreTextFrame::suggestedFrameSize()
{
    const std::shared_ptr<const TextFramesetter> framesetter = frameSetter();
    if (!framesetter)
        return QSizeF(0, 0);
    return framesetter->suggestFrameSize(QSizeF(kLargest, kLargest));
}

double CoreTextFrame::suggestedFrameHeight(float width)
{
    const std::shared_ptr<const TextFramesetter> framesetter = frameSetter();
    if (!framesetter)
        return 0;
    return framesetter->suggestFrameSize(QSizeF(double(width), kLargest)).height();
}

QRectF CoreTextFrame::layoutRectangle()
{
    if (m_layoutBounds.width() > 0 && m_layoutBounds.height() > 0)
        return m_layoutBounds;
    return suggestedFrameRect();
}

QRectF CoreTextFrame::drawInContext(QPainter &painter)
{
    if (!m_text || m_text->isEmpty())
        return QRectF();
    const std::shared_ptr<const TextFramesetter> framesetter = frameSetter();
    if (!framesetter)
        return QRectF();
    QRectF rect = layoutRectangle();
    const double textHeight = std::trunc(suggestedFrameHeight(float(rect.width())));
    painter.save();
    if (m_verticalAlignment == kAlignBottom)
        rect.setHeight(textHeight);
    else if (m_verticalAlignment == kAlignCentre)
        rect.setHeight((rect.height() - textHeight) * 0.5 + textHeight);
    // The text fills the rectangle from its maximum-y edge; draw it upright there.
    painter.translate(0.0, rect.y() + rect.height());
    painter.scale(1.0, -1.0);
    framesetter->draw(painter, QPointF(rect.x(), 0.0), rect.size());
    painter.restore();
    return rect;
}

void CoreTextFrame::drawDebugInfo(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.fillRect(QRectF(0, 0, 10, 10), Qt::red);
    painter.setPen(QPen(Qt::green, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.restore();
}

std::optional<QString> CoreTextFrame::rightmostOfStringThatFitsInLayoutRectangle(const std::optional<QString> &string)
{
    if (!string)
        return std::nullopt;
    if (string->isEmpty())
        return string;
    const QSizeF box = layoutRectangle().size();
    const QVariantMap attributes = m_attributes.value_or(QVariantMap());
    QString candidate = *string;
    while (!candidate.isEmpty()) {
        const TextFramesetter framesetter {AttributedText(candidate, attributes)};
        TextFramesetter::Range range;
        framesetter.suggestFrameSize(box, &range);
        if (range.length >= candidate.size())
            break;
        candidate.remove(0, 1);
    }
    return candidate;
}

double CoreTextFrame::maximumPointSizeForText(const QString &text, double height, double width,
                                              const std::optional<QFont> &font)
{
    return maximumPointSizeForText(text, height, width, font, false);
}

double CoreTextFrame::maximumPointSizeForText(const QString &text, double height, double width,
                                              const std::optional<QFont> &font, bool preventLineBreaks)
{
    if (text.isEmpty())
        return 0;
    if (!font)
        plat::Exception::raise(kNoFontException, "Must specify a font to use this method");
    QVariantMap attributes = modifiedAttributes(m_attributes.value_or(QVariantMap()));
    if (preventLineBreaks) {
        TextParagraphStyle style;
        style.lineBreakMode = TextParagraphStyle::LineBreakMode::Clipping;
        attributes.insert(kTextParagraphStyleAttribute, QVariant::fromValue(style));
    }
    const PointSizeFit *last = m_lastPointSizeFit ? &*m_lastPointSizeFit : nullptr;
    if (last && last->text == text && last->height == height && last->width == width && last->font == *font
        && last->attributes == attributes)
        return last->pointSize;
    PointSizeFit fit {text, height, width, *font, attributes, 0};
    int size = kSmallestTriedPointSize;
    for (;; ++size) {
        QFont sized = *font;
        sized.setPointSizeF(size);
        attributes.insert(kTextFontAttribute, sized);
        const TextFramesetter framesetter {AttributedText(text, attributes)};
        ++m_pointSizesTried;
        if (!fitsFully(framesetter, QSizeF(width, height), text.size()) || size >= kLargestTriedPointSize)
            break;
    }
    fit.pointSize = std::max(0, size - 1);
    m_lastPointSizeFit = std::move(fit);
    return m_lastPointSizeFit->pointSize;
}

std::shared_ptr<const TextFramesetter> CoreTextFrame::frameSetter()
{
    if (!m_framesetter)
        createFramesetter();
    return m_framesetter;
}

void CoreTextFrame::createFramesetter()
{
    releaseFramesetter();
    if (m_attributedString)
        m_framesetter = std::make_shared<const TextFramesetter>(*m_attributedString);
}

void CoreTextFrame::setAttributes(const std::optional<QVariantMap> &attributes)
{
    if (!attributes) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "No attributes!");
        beep();
        return;
    }
    m_attributes = modifiedAttributes(*attributes);
    invalidateCFText();
}

QVariantMap CoreTextFrame::modifiedAttributes(const QVariantMap &attributes) const { return attributes; }

void CoreTextFrame::invalidateCFText()
{
    releaseFramesetter();
    releaseAttributedString();
    m_attributedString = AttributedText(m_text.value_or(QString()), m_attributes.value_or(QVariantMap()));
    ++m_generation;
}

void CoreTextFrame::setText(const std::optional<QString> &text)
{
    m_text = text.value_or(QString());
    invalidateCFText();
}

void CoreTextFrame::setText(const std::optional<QString> &text, const std::optional<QVariantMap> &attributes)
{
    if (text && m_text && attributes && m_attributes && *text == *m_text && *attributes == *m_attributes)
        return;
    m_text = text;
    m_attributes = attributes ? std::optional<QVariantMap>(modifiedAttributes(*attributes)) : std::nullopt;
    invalidateCFText();
}

void CoreTextFrame::setAttributedText(const AttributedText &text)
{
    m_text = text.string();
    m_attributes = std::nullopt;
    releaseFramesetter();
    releaseAttributedString();
    m_attributedString = text;
    ++m_generation;
}

void CoreTextFrame::releaseFramesetter() { m_framesetter.reset(); }

void CoreTextFrame::releaseAttributedString() { m_attributedString.reset(); }

void CoreTextFrame::setLayoutBounds(const QRectF &rect) { m_layoutBounds = QRectF(QPointF(0, 0), rect.size()); }
