#include "QLXSharedEditing/Source/Model/TextSegment.h"

#include "QLXSharedModern/CoreText/CoreTextFrame.h"
#include "QLXSharedModern/CoreText/TextAttributes.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Fonts/SharedFontPanel.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/ChangeScope.h"

#include <QtGui/QFontDatabase>

#include <cmath>

const QString kTextStrokeColorAttribute = QStringLiteral("strokeColor");
const QString kTextStrokeWidthAttribute = QStringLiteral("strokeWidth");
const QString kTextShadowAttribute = QStringLiteral("shadow");
const QString TextSegment::kClassName = QStringLiteral("TextSegment");

namespace {

[[maybe_unused]] const bool kTextSegmentRegistered = [] {
    const bool registered = plat::registerArchiveClassWhenLoaded<TextSegment>(TextSegment::kClassName,
                                                                              QStringLiteral("ShapeSegment"));
    BasicSegment::registerSegmentType(TextSegment::kClassName);
    return registered;
}();

const QString kHorizontalAlignmentKey = QStringLiteral("horizontalAlignment");
const QString kVerticalAlignmentKey = QStringLiteral("verticalAlignment");

TextParagraphStyle::Alignment textAlignmentOf(unsigned alignment)
{
    switch (alignment) {
    case 1: return TextParagraphStyle::Alignment::Right;
    case 2: return TextParagraphStyle::Alignment::Center;
    default: return TextParagraphStyle::Alignment::Left;
    }
}

QString textLocalized(const QString &key)
{
    const auto bundle = LocalizationBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, QString(), QString()) : key;
}

} // namespace

TextSegment::TextSegment() = default;
TextSegment::~TextSegment() = default;

QFont TextSegment::labelFontOfSize(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    return font;
}

void TextSegment::initWithTimeRange(const plat::MediaTimeRange &range)
{
    ShapeSegment::initWithTimeRange(range);
    setText(textLocalized(QStringLiteral("Sample text")));
    m_autoScaleToFitText = false;
    BasicSegment::setProjectIndependentDefaults();
}

QString TextSegment::keyToUseToGetDefaults() const { return QStringLiteral("text"); }

int TextSegment::shapeType() const { return kTextShape; }

QSizeF TextSegment::naturalSize() const
{
    const auto stored = getObjectProperty(kSegmentSize);
    const auto size = plat::objectFromVariant<ZephroSize>(stored);
    return size ? size->sizeInPixels() : QSizeF(0, 0);
}

QVariantMap TextSegment::projectIndependentDefaults()
{
    QVariantMap values = ShapeSegment::projectIndependentDefaults();
    values.insert(kSegmentScale, plat::variantFromObject(std::make_shared<QLXVector3>(3, 1, 1)));
    // The scale is given whole here; the base's uniform scale would undo it.
    values.remove(QStringLiteral("uniformScale"));
    values.insert(kTextSegmentFont, getDefaultSettingForKey(kTextSegmentFont));
    values.insert(kTextSegmentFontSize, 120);
    values.insert(kSegmentBackgroundMode, getDefaultSettingForKey(kSegmentBackgroundMode));
    values.insert(kHorizontalAlignmentKey, 2u);
    values.insert(kVerticalAlignmentKey, 1u);
    values.insert(kShapeForeground, getDefaultSettingForKey(kShapeForeground));
    values.insert(kShapeStrokeColour, getDefaultSettingForKey(kShapeStrokeColour));
    values.insert(kShapeStrokeThickness, getDefaultSettingForKey(kShapeStrokeThickness));
    return values;
}

void TextSegment::applyDefaultValue(const QString &key, const QVariant &value)
{
    if (key == kTextSegmentFont) {
        if (value.typeId() == QMetaType::QFont)
            setFont(value.value<QFont>());
    } else if (key == kTextSegmentFontSize) {
        setFontSize(value.toDouble());
    } else if (key == kHorizontalAlignmentKey) {
        setHorizontalAlignment(value.toUInt());
    } else if (key == kVerticalAlignmentKey) {
        setVerticalAlignment(value.toUInt());
    } else if (key == kTextSegmentText) {
        setText(value.toString());
    } else {
        ShapeSegment::applyDefaultValue(key, value);
    }
}

// --- Text and attributes ------------------------------------------------------------------

QString TextSegment::text() const { return getObjectProperty(kTextSegmentText).toString(); }

void TextSegment::setText(const QString &newText)
{
    const QVariant current = getObjectProperty(kTextSegmentText);
    if (current.isValid() && !newText.isNull() && current.toString() == newText)
        return;
    {
        const plat::ChangeScope change(*this, kTextSegmentText);
        setObjectProperty(kTextSegmentText, newText.isNull() ? QVariant() : QVariant(newText));
    }
    coreTextFrame().setText(newText.isNull() ? std::optional<QString>() : std::optional<QString>(newText),
                            textAttributes());
}

CoreTextFrame &TextSegment::coreTextFrame()
{
    if (!m_ctFrame)
        m_ctFrame = std::make_unique<CoreTextFrame>();
    return *m_ctFrame;
}

QVariantList TextSegment::attributeInputs() const
{
    const auto storedFont = getObjectProperty(kTextSegmentFontName);
    return {storedFont,
            getColourProperty(kShapeForeground),
            getColourProperty(kShapeStrokeColour),
            getFloatProperty(kShapeStrokeThickness),
            getIntProperty(kHorizontalAlignmentKey),
            shadowColour(),
            shadowOffset(),
            shadowRadius()};
}

QVariantMap TextSegment::textAttributes()
{
    if (!m_currentTextAttributes || m_currentAttributeInputs != attributeInputs())
        m_currentTextAttributes = createAttributes();
    return *m_currentTextAttributes;
}

void TextSegment::recreateTextAttributes() { m_currentTextAttributes.reset(); }

QVariantMap TextSegment::createAttributes()
{
    if (!foreground().isValid())
        setForeground(QColor::fromRgbF(1, 1, 1, 1));
    const plat::ChangeScope change(*this, kSegmentFontSummary);
    QVariantMap attributes;
    const QVariant storedFont = getObjectProperty(kTextSegmentFontName);
    attributes.insert(kTextFontAttribute, storedFont.typeId() == QMetaType::QFont
                                              ? storedFont
                                              : QVariant::fromValue(labelFontOfSize(kDefaultAttributeFontSize)));
    attributes.insert(kTextForegroundColorAttribute, foreground());
    const float stroke = strokeThickness();
    if (stroke != 0.0f) {
        attributes.insert(kTextStrokeColorAttribute, strokeColour());
        attributes.insert(kTextStrokeWidthAttribute, -std::fabs(static_cast<double>(stroke)));
    }
    TextParagraphStyle paragraph;
    paragraph.alignment = textAlignmentOf(horizontalAlignment());
    attributes.insert(kTextParagraphStyleAttribute, QVariant::fromValue(paragraph));
    const QColor shadow = shadowColour();
    if (shadow.isValid() && shadow.alphaF() > 0.0f)
        attributes.insert(kTextShadowAttribute, QVariant::fromValue(TextShadow {shadowOffset(), shadow,
                                                                                static_cast<double>(shadowRadius())}));
    m_currentAttributeInputs = attributeInputs();
    return attributes;
}

QRectF TextSegment::drawingRectForText(const QString &string, const QVariantMap &attributes)
{
    coreTextFrame().setText(string, attributes);
    return coreTextFrame().suggestedFrameRect();
}

QString TextSegment::textToUseForFontHeightEstimation() const { return text(); }

// --- Font ---------------------------------------------------------------------------------------

QFont TextSegment::font() const
{
    const QVariant stored = getObjectProperty(kTextSegmentFontName);
    if (stored.typeId() == QMetaType::QFont)
        return stored.value<QFont>();
    if (stored.isValid())
        return labelFontOfSize(kLabelFontSize);
    const QVariant setting = const_cast<TextSegment *>(this)->projectIndependentDefaults().value(kTextSegmentFont);
    return setting.typeId() == QMetaType::QFont ? setting.value<QFont>() : labelFontOfSize(kLabelFontSize);
}

void TextSegment::setFont(const QFont &newFont)
{
    const plat::ChangeScope change(*this, kTextSegmentFont);
    setFontWithNoKVO(newFont);
}

void TextSegment::setFontWithNoKVO(const QFont &newFont)
{
    setObjectProperty(kTextSegmentFontName, QVariant::fromValue(newFont));
    recreateTextAttributes();
}

double TextSegment::fontSize() const { return font().pointSizeF(); }

void TextSegment::setFontSize(double size)
{
    if (size <= 0.0 || size == fontSize())
        return;
    QFont resized = font();
    resized.setPointSizeF(size);
    setFont(resized);
    recreateTextAttributes();
}

QString TextSegment::fontSummary() const
{
    const QFont f = font();
    return QStringLiteral("%1, %2 pts").arg(f.family()).arg(f.pointSizeF(), 0, 'f', 0);
}

// --- Alignment --------------------------------------------------------------------------------------

unsigned TextSegment::horizontalAlignment()
{
    if (!hasProperty(kHorizontalAlignmentKey))
        setProperty(kHorizontalAlignmentKey, projectIndependentDefaults().value(kHorizontalAlignmentKey).toInt());
    return static_cast<unsigned>(getIntProperty(kHorizontalAlignmentKey));
}

void TextSegment::setHorizontalAlignment(unsigned alignment)
{
    {
        const plat::ChangeScope change(*this, kHorizontalAlignmentKey);
        setProperty(kHorizontalAlignmentKey, static_cast<int>(alignment));
    }
    recreateTextAttributes();
}

unsigned TextSegment::verticalAlignment()
{
    if (!hasProperty(kVerticalAlignmentKey))
        setProperty(kVerticalAlignmentKey, projectIndependentDefaults().value(kVerticalAlignmentKey).toInt());
    return static_cast<unsigned>(getIntProperty(kVerticalAlignmentKey));
}

void TextSegment::setVerticalAlignment(unsigned alignment)
{
    const plat::ChangeScope change(*this, kVerticalAlignmentKey);
    setProperty(kVerticalAlignmentKey, static_cast<int>(alignment));
}

int TextSegment::horizontalAlignmentAsIndex()
{
    switch (horizontalAlignment()) {
    case 1: return 2;
    case 2: return 1;
    default: return 0;
    }
}

void TextSegment::setHorizontalAlignmentAsIndex(int index)
{
    setHorizontalAlignment(index == 2 ? 1u : index == 1 ? 2u : 0u);
}

int TextSegment::verticalAlignmentAsIndex()
{
    const unsigned alignment = verticalAlignment();
    return alignment == 0 ? 0 : alignment == 1 ? 1 : 2;
}

void TextSegment::setVerticalAlignmentAsIndex(int index)
{
    setVerticalAlignment(index == 1 ? 1u : index == 0 ? 0u : 2u);
}

// --- Fitting ----------------------------------------------------------------------------------------

QFont TextSegment::fontWithSizeForHeight(const QFont &baseFont)
{
    const auto scaled = scaledSize();
    const QSizeF box = scaled ? scaled->sizeForTextureUse() : QSizeF(0, 0);
    const double size = coreTextFrame().maximumPointSizeForText(textToUseForFontHeightEstimation(), box.height(),
                                                                box.width(), baseFont);
    QFont fitted = baseFont;
    if (size > 0)
        fitted.setPointSizeF(size);
    return fitted;
}

void TextSegment::recomputeFontSizeToFitHeight()
{
    const auto scaled = scaledSize();
    if (!scaled || scaled->sizeForTextureUse().height() <= 0.0)
        return;
    setFontWithNoKVO(fontWithSizeForHeight(font()));
}

void TextSegment::setSizeInPointsKeepingScales(QSizeF points)
{
    const auto current = size();
    const double backing = current ? current->backingScale() : 1.0;
    const double recording = current ? current->recordingScale() : 1.0;
    setSize(ZephroSize::sizeWithPoints(points, backing, recording));
}

void TextSegment::recomputeSizeToFitFontHeightWithVerticalPaddingPoints(int padding)
{
    if (const auto vector = scale()) {
        auto flattened = vector->copy();
        flattened->setZ(1);
        setScale(flattened);
    }
    const QRectF rect = drawingRectForText(text(), textAttributes());
    const auto current = size();
    const double width = current ? current->sizeInPoints().width() : 0.0;
    setSizeInPointsKeepingScales(QSizeF(width, padding + rect.height()));
}

void TextSegment::recomputeSizeToFitFontWidthAndHeightWithVerticalPaddingPoints(int padding)
{
    recomputeSizeToFitFontWidthAndHeightWithPaddingPoints(padding, false);
}

void TextSegment::recomputeSizeToFitFontWidthAndHeightWithPaddingPoints(int padding, bool dontGetTooThin)
{
    recomputeSizeToFitFontWidthAndHeightWithPaddingPoints(padding, padding, dontGetTooThin);
}

void TextSegment::recomputeSizeToFitFontWidthAndHeightWithPaddingPoints(int padding, int verticalPadding,
                                                                        bool dontGetTooThin)
{
    if (const auto vector = scale()) {
        auto flattened = vector->copy();
        flattened->setZ(1);
        setScale(flattened);
    }
    const QRectF rect = drawingRectForText(text(), textAttributes());
    const double height = verticalPadding + rect.height();
    double width = rect.width();
    if (dontGetTooThin && !std::isnan(rect.height()))
        width = std::max(width, rect.height());
    setSizeInPointsKeepingScales(QSizeF(padding + width, height));
}

void TextSegment::makeTextFitInside(QSizeF pixels)
{
    const auto current = size();
    if (current) {
        const QSizeF now = current->sizeInPixels();
        if (std::fabs(now.width() - pixels.width()) <= 1.0 && std::fabs(now.height() - pixels.height()) <= 1.0)
            return;
    }
    CoreTextFrame frame;
    const QFont base = font();
    const double pointSize = frame.maximumPointSizeForText(text(), pixels.height(), pixels.width(), base, true);
    QFont fitted = base;
    if (pointSize > 0)
        fitted.setPointSizeF(pointSize);
    setFont(fitted);
    setScale(QLXVector3::identity());
    setSize(ZephroSize::sizeWithPixels(pixels, 1.0));
}

std::vector<std::shared_ptr<TextSegment>> TextSegment::sortTextObjectsFromSelected(
    const std::vector<std::shared_ptr<BasicSegment>> &selected, bool *isMultipleFonts, std::optional<QFont> *fontToUse)
{
    std::vector<std::shared_ptr<TextSegment>> texts;
    for (const auto &segment : selected) {
        if (auto text = std::dynamic_pointer_cast<TextSegment>(segment))
            texts.push_back(std::move(text));
    }
    std::optional<QFont> first;
    bool multiple = false;
    for (const auto &text : texts) {
        const QFont f = text->font();
        if (!first)
            first = f;
        else if (!(f == *first))
            multiple = true;
    }
    if (isMultipleFonts)
        *isMultipleFonts = multiple;
    if (fontToUse)
        *fontToUse = first;
    return texts;
}

void TextSegment::updateSharedFontPanel(const std::vector<std::shared_ptr<BasicSegment>> &selected)
{
    if (!SharedFontPanel::sharedFontPanelExists())
        return;
    SharedFontPanel *panel = SharedFontPanel::sharedFontPanel();
    if (!panel->isVisible())
        return;
    bool multiple = false;
    std::optional<QFont> font;
    const auto texts = sortTextObjectsFromSelected(selected, &multiple, &font);
    panel->setEnabled(!texts.empty());
    if (font)
        panel->setPanelFont(*font, multiple);
}

// --- Observation and key-value access -----------------------------------------------------------------

namespace {
const QStringList &textRedrawKeys()
{
    static const QStringList keys {kTextSegmentFont, kTextSegmentFontSize, QStringLiteral("horizontalAlignment"),
                                   QStringLiteral("verticalAlignment"), kTextSegmentText};
    return keys;
}
} // namespace

QStringList TextSegment::observablePropertiesIndicatingNeedsRedraw() const
{
    return ShapeSegment::observablePropertiesIndicatingNeedsRedraw() + textRedrawKeys();
}

QStringList TextSegment::observablePropertiesIndicatingShadowNeedsRedraw() const
{
    return ShapeSegment::observablePropertiesIndicatingShadowNeedsRedraw()
           + observablePropertiesIndicatingNeedsRedraw();
}

QStringList TextSegment::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    if (key == kTextSegmentFontSize || key == kSegmentFontSummary)
        return {kTextSegmentFont};
    return ShapeSegment::keyPathsForValuesAffectingValueForKey(key);
}

QVariant TextSegment::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    auto *self = const_cast<TextSegment *>(this);
    if (key == kTextSegmentText)
        return text();
    if (key == kTextSegmentFont)
        return font();
    if (key == kTextSegmentFontSize)
        return fontSize();
    if (key == kSegmentFontSummary)
        return fontSummary();
    if (key == kHorizontalAlignmentKey)
        return self->horizontalAlignment();
    if (key == kVerticalAlignmentKey)
        return self->verticalAlignment();
    if (key == QLatin1String("horizontalAlignmentAsIndex"))
        return self->horizontalAlignmentAsIndex();
    if (key == QLatin1String("verticalAlignmentAsIndex"))
        return self->verticalAlignmentAsIndex();
    return ShapeSegment::valueForKey(key, error);
}

bool TextSegment::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    if (key == kTextSegmentText || key == kTextSegmentFont || key == kTextSegmentFontSize
        || key == kHorizontalAlignmentKey || key == kVerticalAlignmentKey) {
        applyDefaultValue(key, value);
        return true;
    }
    if (key == QLatin1String("horizontalAlignmentAsIndex")) {
        setHorizontalAlignmentAsIndex(value.toInt());
        return true;
    }
    if (key == QLatin1String("verticalAlignmentAsIndex")) {
        setVerticalAlignmentAsIndex(value.toInt());
        return true;
    }
    return ShapeSegment::setValueForKey(value, key, error);
}
