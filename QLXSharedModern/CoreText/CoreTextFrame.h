#pragma once
// Measures and draws one block of text: keeps the text, its attributes and
// the attributed text and framesetter made from them; draws the text into a
// painter inside a layout rectangle with top, centre or bottom alignment;
// and answers three fitting questions: the height of the text at a width,
// the largest font size at which a text fits a box, and the longest tail of
// a string that fits the layout rectangle.
//
// Geometry: drawing follows the flipped convention of the text engines this
// replaces. prepareForDrawingInContext() turns the painter so that y grows
// upwards from the bottom of `bounds`; the layout rectangle lives in that
// space and the text fills it from its maximum-y edge (its top on screen)
// downwards, so cutting the rectangle's height moves the text towards the
// bottom.
//
// A drawing caller uses it in this order: setText(text, attributes),
// setRenderingBounds(), prepareForDrawingInContext(), setLayoutBounds(),
// then drawInContext() (again after changing the layout bounds).
//
// Threads: one thread at a time (its owner measures and draws on the thread
// that renders its picture). No lock.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/CoreText/AttributedText.h"
#include "QLXSharedModern/CoreText/TextFramesetter.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QFont>

#include <memory>
#include <optional>

class QPainter;

class QLXSHAREDMODERN_EXPORT CoreTextFrame
{
public:
    enum VerticalAlignment : quint64 { kAlignTop = 0, kAlignCentre = 1, kAlignBottom = 2 };

    // Name of the exception maximumPointSizeForText() throws without a font.
    static const QString kNoFontException; // "NoFont"

    CoreTextFrame();
    virtual ~CoreTextFrame();
    CoreTextFrame(const CoreTextFrame &) = delete;
    CoreTextFrame &operator=(const CoreTextFrame &) = delete;

    // --- Geometry ---------------------------------------------------------------
    // Sets bounds and alignment unless the rectangle equals `bounds` within
    // 1.0 in each component and the alignment is the same.
    void setRenderingBounds(const QRectF &bounds, quint64 verticalAlignment);
    // Flips the painter: y grows upwards from the bottom of `bounds`.
    void prepareForDrawingInContext(QPainter &painter) const;
    QRectF suggestedFrameRect();
    QSizeF suggestedFrameSize();
    double suggestedFrameHeight(float width);
    // `layoutBounds` when neither side is 0 or less, else suggestedFrameRect().
    QRectF layoutRectangle();

    // --- Drawing ----------------------------------------------------------------
    // Draws the text (see the class comment); the rectangle laid out in, or
    // the zero rectangle when nothing was drawn.
    QRectF drawInContext(QPainter &painter);
    // Fills (0, 0, 10, 10) red and frames the rectangle green.
    void drawDebugInfo(QPainter &painter, const QRectF &rect) const;

    // --- Fitting ----------------------------------------------------------------
    // The longest tail of the string that fits the layout rectangle in full
    // (leading UTF-16 units dropped); nullopt for nullopt.
    std::optional<QString> rightmostOfStringThatFitsInLayoutRectangle(const std::optional<QString> &string);
    // The largest whole point size from 5 to 999 at which the text fits the
    // box (strictly inside each limited side, every character laid out): 4
    // when 5 does not fit, 0 for an empty text. Sizes are tried upwards from
    // 5 until one does not fit, 1000 at most. A box side of
    // std::numeric_limits<double>::max() is unlimited. Throws kNoFontException
    // without a font. The last answer is kept and given again while the
    // text, box, font, line breaking and attributes are the same (a key
    // caption fits the same sample text at every key).
    double maximumPointSizeForText(const QString &text, double height, double width, const std::optional<QFont> &font);
    double maximumPointSizeForText(const QString &text, double height, double width, const std::optional<QFont> &font,
                                   bool preventLineBreaks);

    // --- Text and attributes ------------------------------------------------------
    // The framesetter, made on first use; null without attributed text.
    std::shared_ptr<const TextFramesetter> frameSetter();
    void createFramesetter();
    // nullopt is refused: "No attributes!" in the log and a beep.
    void setAttributes(const std::optional<QVariantMap> &attributes);
    // A copy of the attributes; subclasses may adjust attributes here.
    virtual QVariantMap modifiedAttributes(const QVariantMap &attributes) const;
    void invalidateCFText();
    // nullopt becomes the empty text.
    void setText(const std::optional<QString> &text);
    // Nothing when both equal the current ones (nullopt never counts as equal).
    void setText(const std::optional<QString> &text, const std::optional<QVariantMap> &attributes);
    // The text is drawn with its own runs; `attributes` becomes nullopt.
    void setAttributedText(const AttributedText &text);
    void releaseFramesetter();
    void releaseAttributedString();
    // Keeps the size, with the origin at (0, 0).
    void setLayoutBounds(const QRectF &rect);

    // --- Accessors ----------------------------------------------------------------
    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF &bounds) { m_bounds = bounds; }
    quint64 verticalAlignment() const { return m_verticalAlignment; }
    void setVerticalAlignment(quint64 alignment) { m_verticalAlignment = alignment; }
    QRectF layoutBounds() const { return m_layoutBounds; }
    const std::optional<QString> &text() const { return m_text; }
    const std::optional<QVariantMap> &attributes() const { return m_attributes; }
    // The attributed text drawn; nullopt when released.
    const std::optional<AttributedText> &attributedString() const { return m_attributedString; }
    // How often the attributed text was rebuilt (for callers that check caching).
    quint64 attributedStringGeneration() const { return m_generation; }
    // How many point sizes the fitting question has laid its text out at.
    quint64 pointSizesTried() const { return m_pointSizesTried; }

private:
    std::optional<QString> m_text;
    std::optional<QVariantMap> m_attributes;
    QRectF m_bounds;
    quint64 m_verticalAlignment = kAlignTop;
    QRectF m_layoutBounds;
    std::optional<AttributedText> m_attributedString;
    std::shared_ptr<const TextFramesetter> m_framesetter;
    quint64 m_generation = 0;
    // The last fitting question and its answer.
    struct PointSizeFit
    {
        QString text;
        double height = 0;
        double width = 0;
        QFont font;
        QVariantMap attributes;
        double pointSize = 0;
    };
    std::optional<PointSizeFit> m_lastPointSizeFit;
    quint64 m_pointSizesTried = 0;
};
