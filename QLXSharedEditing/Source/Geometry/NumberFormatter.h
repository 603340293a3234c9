#pragma once
// Numbers as the inspector shows and reads them: a style (plain decimal or
// percent), a multiplier applied before showing and undone after reading, a
// pattern with a prefix and suffix around the digits ("0px", "0.00",
// "#,##0"), fraction digits, grouping, rounding (to a number of fraction
// digits or to an increment), a padded width, and the bounds a read value
// must keep. Separators and the percent sign follow the default locale
// (QLocale()).
//
// Reading: the prefix, suffix and grouping separators are taken off, the
// number is read and divided by the multiplier; text that is no number, a
// fraction where floats are not allowed, or a value beyond minimum or
// maximum answers nullopt with an error of kFormattingError. A lenient
// formatter also reads text without its prefix or suffix.
//
// Threads: a formatter is set up and used by one owner at a time; the
// getters of ZephroGeometryUtils make a new one on every call.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QChar>
#include <QtCore/QString>

#include <optional>

class QLXSHAREDEDITING_EXPORT NumberFormatter
{
public:
    // The code of every reading error ("v3AppErrorDomain").
    static constexpr qint64 kFormattingError = 2048;

    enum class Style { None, Decimal, Percent };
    // HalfEven: to the even neighbour on a tie; Up: away from zero; Down:
    // toward zero; Ceiling and Floor: toward +/- infinity; HalfUp and
    // HalfDown: ties away from / toward zero.
    enum class RoundingMode { Ceiling, Floor, Down, Up, HalfEven, HalfDown, HalfUp };
    enum class PadPosition { BeforePrefix, AfterPrefix, BeforeSuffix, AfterSuffix };

    NumberFormatter();
    virtual ~NumberFormatter();

    // The style sets its pattern: Decimal "#,##0.###", Percent "#,##0%" with
    // multiplier 100, None "0" (no fraction, no grouping).
    void setNumberStyle(Style style);
    Style numberStyle() const { return m_style; }
    // A pattern replaces the digits, grouping and affixes the style set:
    // '0' a digit always shown, '#' one shown when needed, ',' grouping, '.'
    // the decimal separator; text before and after is prefix and suffix
    // (quoted with ' when it holds pattern characters).
    void setFormat(const QString &pattern);
    QString format() const { return m_pattern; }

    void setMultiplier(double multiplier) { m_multiplier = multiplier; }
    double multiplier() const { return m_multiplier; }
    void setAllowsFloats(bool allows) { m_allowsFloats = allows; }
    bool allowsFloats() const { return m_allowsFloats; }
    void setUsesGroupingSeparator(bool uses) { m_usesGrouping = uses; }
    bool usesGroupingSeparator() const { return m_usesGrouping; }
    void setAlwaysShowsDecimalSeparator(bool shows) { m_alwaysShowsDecimalSeparator = shows; }
    bool alwaysShowsDecimalSeparator() const { return m_alwaysShowsDecimalSeparator; }
    // Significant digits are not counted (fraction digits rule); the switch
    // is kept for the settings that name it.
    void setUsesSignificantDigits(bool uses) { m_usesSignificantDigits = uses; }
    bool usesSignificantDigits() const { return m_usesSignificantDigits; }
    void setMinimumFractionDigits(int digits);
    int minimumFractionDigits() const { return m_minimumFractionDigits; }
    void setMaximumFractionDigits(int digits);
    int maximumFractionDigits() const { return m_maximumFractionDigits; }
    void setMinimumIntegerDigits(int digits) { m_minimumIntegerDigits = qMax(0, digits); }
    int minimumIntegerDigits() const { return m_minimumIntegerDigits; }
    // The width the text is padded to (0: none) with the character at the position.
    void setFormatWidth(int width) { m_formatWidth = qMax(0, width); }
    int formatWidth() const { return m_formatWidth; }
    void setPaddingCharacter(QChar character) { m_paddingCharacter = character; }
    QChar paddingCharacter() const { return m_paddingCharacter; }
    void setPaddingPosition(PadPosition position) { m_paddingPosition = position; }
    PadPosition paddingPosition() const { return m_paddingPosition; }
    void setRoundingMode(RoundingMode mode) { m_roundingMode = mode; }
    RoundingMode roundingMode() const { return m_roundingMode; }
    // Values are rounded to a multiple of the increment first (0: none).
    void setRoundingIncrement(double increment) { m_roundingIncrement = increment > 0 ? increment : 0; }
    double roundingIncrement() const { return m_roundingIncrement; }
    void setPositiveSuffix(const QString &suffix) { m_positiveSuffix = suffix; }
    QString positiveSuffix() const { return m_positiveSuffix; }
    QString positivePrefix() const { return m_prefix; }
    void setLenient(bool lenient) { m_lenient = lenient; }
    bool isLenient() const { return m_lenient; }
    // Bounds of read values (none by default).
    void setMinimum(std::optional<double> minimum) { m_minimum = minimum; }
    std::optional<double> minimum() const { return m_minimum; }
    void setMaximum(std::optional<double> maximum) { m_maximum = maximum; }
    std::optional<double> maximum() const { return m_maximum; }

    // The text of the value; "NaN", "+∞" or "-∞" for values that are no number.
    virtual QString stringForObjectValue(double value) const;
    // The value of the text, or nullopt with *error (kFormattingError).
    virtual std::optional<double> getObjectValue(const QString &text, plat::ErrorPtr *error = nullptr) const;

private:
    double rounded(double value) const;
    std::optional<double> readNumber(const QString &text) const;

    Style m_style = Style::None;
    QString m_pattern = QStringLiteral("0");
    QString m_prefix;
    QString m_positiveSuffix;
    double m_multiplier = 1.0;
    bool m_allowsFloats = true;
    bool m_usesGrouping = false;
    bool m_alwaysShowsDecimalSeparator = false;
    bool m_usesSignificantDigits = false;
    int m_minimumFractionDigits = 0;
    int m_maximumFractionDigits = 0;
    int m_minimumIntegerDigits = 1;
    int m_formatWidth = 0;
    QChar m_paddingCharacter = QLatin1Char(' ');
    PadPosition m_paddingPosition = PadPosition::BeforePrefix;
    RoundingMode m_roundingMode = RoundingMode::HalfEven;
    double m_roundingIncrement = 0;
    bool m_lenient = false;
    std::optional<double> m_minimum;
    std::optional<double> m_maximum;
};
