#include "QLXShared/Source/Fonts/FontSizingInfo.h"

#include "Platform/Foundation/Exception.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>

#include <algorithm>

const QString FontSizingInfo::kNoFontExceptionName = QStringLiteral("NoFont");

namespace {

// The family the application's controls are drawn in (a generic name such
// as "Sans Serif" resolved to the installed family that stands for it).
QFont controlContentFont()
{
    QFont font = QGuiApplication::font();
    font.setFamily(QFontInfo(font).family());
    font.setPointSizeF(FontSizingInfo::kDefaultStartingSize);
    return font;
}

} // namespace

FontSizingInfo::FontSizingInfo()
    : m_font(controlContentFont())
{}

QSizeF FontSizingInfo::measure(const QString &text, const QFont &font)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    return QFontMetricsF(font).size(Qt::TextExpandTabs, text);
}

void FontSizingInfo::sizeFromFont() { m_textSize = measure(m_text, m_font); }

void FontSizingInfo::makeFontAtCurrentHeight()
{
    const QString family = m_font.family();
    if (!QFontDatabase::hasFamily(family))
        plat::Exception::raise(kNoFontExceptionName, "Unable to load font %@", family);
    QFont font(m_font);
    font.setPointSizeF(m_fontHeight);
    m_font = font;
}

void FontSizingInfo::sizeUsingWidthHeight(int width, int height, float startingSize, float increment)
{
    const float step = std::max(increment, kSmallestIncrement);
    m_fontHeight = startingSize;
    m_textSize = QSizeF(0, 0);
    makeFontAtCurrentHeight();
    if (m_text.isEmpty())
        return;
    const double heightLimit = double(height) * m_paddingPercentage;
    const double widthLimit = double(width) * m_paddingPercentage;
    while (m_textSize.height() < heightLimit && m_textSize.width() < widthLimit
           && m_fontHeight + step <= kLargestFontSize) {
        m_fontHeight += step;
        makeFontAtCurrentHeight();
        sizeFromFont();
    }
}

void FontSizingInfo::sizeUsingWidthHeight(int width, int height, int increment)
{
    sizeUsingWidthHeight(width, height, kDefaultStartingSize, float(increment));
}

void FontSizingInfo::sizeUsingWidthHeight(int width, int height)
{
    sizeUsingWidthHeight(width, height, kDefaultIncrement);
}

FontSizingInfo FontSizingInfo::sizingWithNoPaddingWithString(const QString &text)
{
    FontSizingInfo info;
    info.setText(text);
    info.setPaddingPercentage(1.0);
    return info;
}

FontSizingInfo FontSizingInfo::sizingWithString(const QString &text)
{
    FontSizingInfo info;
    info.setText(text);
    return info;
}

FontSizingInfo FontSizingInfo::sizingWithStringAndFont(const QString &text, const QFont &font)
{
    FontSizingInfo info;
    info.setText(text);
    info.setFont(font);
    info.sizeFromFont();
    return info;
}

FontSizingInfo FontSizingInfo::sizingForSizeAndString(int width, int height, const QString &text)
{
    FontSizingInfo info = sizingWithString(text);
    info.sizeUsingWidthHeight(width, height);
    return info;
}
