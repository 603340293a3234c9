#pragma once
// The text overlay: a string drawn in one font and colour, with an optional
// outline, shadow and background, aligned inside the segment's box. A shape
// of type 5; the text, font and alignments live in the property bag ("text",
// "kTextSegmentFontName" for the font object, "horizontalAlignment",
// "verticalAlignment"), the settings of new text segments in the "text"
// settings domain.
//
// The attribute dictionary the scene lays the text out with (through a
// CoreTextFrame) is built from the font (the 60-point label font when none),
// the foreground colour (white is stored first when none), the outline
// (only for a non-zero stroke thickness: colour and a negative width, so
// glyphs are filled and outlined), the paragraph alignment and the shadow
// (only for a shadow colour with alpha above 0). It is cached and rebuilt
// whenever one of its inputs differs from the ones it was built from.
//
// Fitting: the font to the box (the largest size at which the sample text
// fits the scaled box), the box to the text (the frame's suggested rectangle
// plus padding), or the text into a pixel size on one line.
//
// Archived under "TextSegment" (the segment base's keys).
//
// Threads: one thread at a time (the model's); the bag is guarded as in the
// segment base, the attribute cache and the text frame are not.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include <QtCore/QMetaType>
#include <QtCore/QSizeF>
#include <QtGui/QFont>

#include <memory>
#include <optional>

class CoreTextFrame;

// Attribute keys beside those of QLXSharedModern/CoreText/TextAttributes.h.
QLXSHAREDEDITING_EXPORT extern const QString kTextStrokeColorAttribute; // "strokeColor" (QColor)
QLXSHAREDEDITING_EXPORT extern const QString kTextStrokeWidthAttribute; // "strokeWidth" (double)
QLXSHAREDEDITING_EXPORT extern const QString kTextShadowAttribute; // "shadow" (TextShadow)

struct QLXSHAREDEDITING_EXPORT TextShadow
{
    QSizeF offset;
    QColor colour;
    double blurRadius = 0.0;
    bool operator==(const TextShadow &other) const = default;
};
Q_DECLARE_METATYPE(TextShadow)

class QLXSHAREDEDITING_EXPORT TextSegment : public ShapeSegment
{
public:
    static const QString kClassName; // "TextSegment"
    static constexpr double kDefaultAttributeFontSize = 60.0;
    static constexpr double kLabelFontSize = 12.0;

    TextSegment();
    ~TextSegment() override;

    // A new T over (start, start + duration) with the font and the text.
    template <class T = TextSegment>
    static std::shared_ptr<T> textSegmentWithString(const QString &text, const QFont &font,
                                                    const plat::MediaTime &start, const plat::MediaTime &duration)
    {
        auto segment = BasicSegment::segmentWithTimeRange<T>(plat::MediaTimeRange(start, duration));
        segment->setFont(font);
        segment->setText(text);
        return segment;
    }
    // The base initialiser, then the text set-up ("Sample text", the
    // new-segment values again).
    void initWithTimeRange(const plat::MediaTimeRange &range) override;

    // The label font of the desktop at the size.
    static QFont labelFontOfSize(double pointSize);

    // --- Text and attributes ------------------------------------------------------
    QString text() const;
    void setText(const QString &text);
    QVariantMap textAttributes();
    void recreateTextAttributes();
    QVariantMap createAttributes();
    CoreTextFrame &coreTextFrame();
    QRectF drawingRectForText(const QString &text, const QVariantMap &attributes);
    virtual QString textToUseForFontHeightEstimation() const;
    bool autoScaleToFitText() const { return m_autoScaleToFitText; }
    void setAutoScaleToFitText(bool value) { m_autoScaleToFitText = value; }

    // --- Font -------------------------------------------------------------------------
    QFont font() const;
    virtual void setFont(const QFont &font);
    void setFontWithNoKVO(const QFont &font);
    double fontSize() const;
    void setFontSize(double size);
    virtual QString fontSummary() const;

    // --- Alignment ----------------------------------------------------------------------
    unsigned horizontalAlignment();
    void setHorizontalAlignment(unsigned alignment);
    unsigned verticalAlignment();
    void setVerticalAlignment(unsigned alignment);
    int horizontalAlignmentAsIndex();
    void setHorizontalAlignmentAsIndex(int index);
    int verticalAlignmentAsIndex();
    void setVerticalAlignmentAsIndex(int index);

    // --- Fitting --------------------------------------------------------------------------
    QFont fontWithSizeForHeight(const QFont &font);
    void recomputeFontSizeToFitHeight();
    void recomputeSizeToFitFontHeight() { recomputeSizeToFitFontHeightWithVerticalPaddingPoints(0); }
    void recomputeSizeToFitFontHeightWithVerticalPaddingPoints(int padding);
    void recomputeSizeToFitFontWidthAndHeightWithVerticalPaddingPoints(int padding);
    void recomputeSizeToFitFontWidthAndHeightWithPaddingPoints(int padding, bool dontGetTooThin);
    void recomputeSizeToFitFontWidthAndHeightWithPaddingPoints(int padding, int verticalPadding, bool dontGetTooThin);
    void makeTextFitInside(QSizeF pixels);

    // The text segments among the selected segments, in order; the first
    // one's font as the font to use (null without text segments) and
    // whether any later one's font differs. Both out-parameters may be null.
    static std::vector<std::shared_ptr<TextSegment>> sortTextObjectsFromSelected(
        const std::vector<std::shared_ptr<BasicSegment>> &selected, bool *isMultipleFonts,
        std::optional<QFont> *fontToUse);
    // Shows the selection's font in the shared font panel, only when the
    // panel exists and is visible: enabled while the selection holds a
    // text segment, showing the first one's font, marked as several fonts
    // when they differ. Main thread.
    static void updateSharedFontPanel(const std::vector<std::shared_ptr<BasicSegment>> &selected);

    // --- Overrides --------------------------------------------------------------------------
    QString keyToUseToGetDefaults() const override;
    int shapeType() const override;
    QSizeF naturalSize() const override;
    QVariantMap projectIndependentDefaults() override;
    QStringList observablePropertiesIndicatingNeedsRedraw() const override;
    QStringList observablePropertiesIndicatingShadowNeedsRedraw() const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;

protected:
    void applyDefaultValue(const QString &key, const QVariant &value) override;
    // Sets the box from a suggested rectangle (for the fitting operations).
    void setSizeInPointsKeepingScales(QSizeF points);

private:
    // The inputs the attributes were built from.
    QVariantList attributeInputs() const;

    bool m_autoScaleToFitText = false;
    std::optional<QVariantMap> m_currentTextAttributes;
    QVariantList m_currentAttributeInputs;
    std::unique_ptr<CoreTextFrame> m_ctFrame;
};
