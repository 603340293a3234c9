#pragma once
// Finds the font size at which a text fills a box: the size steps up from a
// starting size until the text's height reaches height x padding or its
// width reaches width x padding.
//
//   FontSizingInfo sizing = FontSizingInfo::sizingForSizeAndString(200, 20, tr("Go"));
//   painter.setFont(sizing.font());
//
// Sizes are Qt point sizes; measured sizes are in device-independent pixels
// (the units widgets lay out and draw in), measured by Qt's text layout with
// the font alone. Needs a QGuiApplication (fonts).
//
// Threads: not shared: each object belongs to the thread that made it (the main
// thread, where fonts are measured).
#include "QLXSharedExport.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QFont>

class QLXSHARED_EXPORT FontSizingInfo
{
public:
    // Name of the plat::Exception thrown for a font family that cannot be loaded.
    static const QString kNoFontExceptionName; // "NoFont"
    static constexpr float kDefaultStartingSize = 5.0f;
    static constexpr int kDefaultIncrement = 5;
    static constexpr float kSmallestIncrement = 0.1f;
    static constexpr double kDefaultPaddingPercentage = 0.8;
    // Fitting stops at this size whatever the box (a box no text can fill).
    static constexpr float kLargestFontSize = 4096.0f;

    // The application's control font at kDefaultStartingSize, padding 0.8.
    FontSizingInfo();

    const QFont &font() const { return m_font; }
    void setFont(const QFont &font) { m_font = font; }
    const QString &text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    QSizeF textSize() const { return m_textSize; }
    void setTextSize(QSizeF size) { m_textSize = size; }
    float fontHeight() const { return m_fontHeight; }
    void setFontHeight(float pointSize) { m_fontHeight = pointSize; }
    double paddingPercentage() const { return m_paddingPercentage; }
    void setPaddingPercentage(double fraction) { m_paddingPercentage = fraction; }

    // textSize = the text measured in font().
    void sizeFromFont();

    // Fits the text into width x height: fontHeight = startingSize, textSize
    // zero, then while textSize is below both limits (width and height x
    // padding) the size grows by the increment (at least 0.1) and the text is
    // measured again. The result is in fontHeight(), font() and textSize().
    // An empty text is not measured (nothing can fill the box): the starting
    // size stays with a zero textSize. Sizing stops at kLargestFontSize.
    // Throws plat::Exception "NoFont" ("Unable to load font <family>") when
    // the font's family is not installed.
    void sizeUsingWidthHeight(int width, int height, float startingSize, float increment);
    void sizeUsingWidthHeight(int width, int height, int increment);
    void sizeUsingWidthHeight(int width, int height);

    static FontSizingInfo sizingWithNoPaddingWithString(const QString &text);
    static FontSizingInfo sizingWithString(const QString &text);
    // The text and font, with textSize measured at once.
    static FontSizingInfo sizingWithStringAndFont(const QString &text, const QFont &font);
    static FontSizingInfo sizingForSizeAndString(int width, int height, const QString &text);

    // The size of the text in the font, as sizeFromFont() measures it.
    static QSizeF measure(const QString &text, const QFont &font);

private:
    void makeFontAtCurrentHeight();

    QFont m_font;
    QString m_text;
    QSizeF m_textSize;
    float m_fontHeight = 0;
    double m_paddingPercentage = kDefaultPaddingPercentage;
};
