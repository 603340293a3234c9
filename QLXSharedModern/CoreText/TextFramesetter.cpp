#include "QLXSharedModern/CoreText/TextFramesetter.h"

#include "QLXSharedModern/CoreText/TextAttributes.h"

#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Widths at or above this are "no limit".
constexpr double kUnlimited = 1.0e12;
// Lines that overhang the frame by less than this still fit (frame heights are whole points).
constexpr double kFitTolerance = 1.0;

QTextOption optionFor(const TextParagraphStyle &style, bool limitedWidth)
{
    QTextOption option;
    switch (style.lineBreakMode) {
    case TextParagraphStyle::LineBreakMode::WordWrapping:
        option.setWrapMode(limitedWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        break;
    case TextParagraphStyle::LineBreakMode::CharWrapping:
        option.setWrapMode(limitedWidth ? QTextOption::WrapAnywhere : QTextOption::NoWrap);
        break;
    case TextParagraphStyle::LineBreakMode::Clipping: option.setWrapMode(QTextOption::NoWrap); break;
    }
    switch (style.alignment) {
    case TextParagraphStyle::Alignment::Left: option.setAlignment(Qt::AlignLeft); break;
    case TextParagraphStyle::Alignment::Center: option.setAlignment(Qt::AlignHCenter); break;
    case TextParagraphStyle::Alignment::Right: option.setAlignment(Qt::AlignRight); break;
    case TextParagraphStyle::Alignment::Justified: option.setAlignment(Qt::AlignJustify); break;
    }
    return option;
}

QList<QTextLayout::FormatRange> formatsFor(const AttributedText &text, qsizetype start, qsizetype length)
{
    QList<QTextLayout::FormatRange> formats;
    for (const AttributedText::Run &run : text.runs()) {
        const qsizetype from = std::max(run.start, start);
        const qsizetype to = std::min(run.start + run.length, start + length);
        if (to <= from)
            continue;
        QTextCharFormat format;
        format.setFont(TextAttributes::fontOf(run.attributes));
        const QVariant colour = run.attributes.value(kTextForegroundColorAttribute);
        if (colour.canConvert<QColor>())
            format.setForeground(colour.value<QColor>());
        formats.append(QTextLayout::FormatRange {int(from - start), int(to - from), format});
    }
    return formats;
}

} // namespace

struct TextFramesetter::Line
{
    std::shared_ptr<QTextLayout> layout; // the paragraph's layout
    int lineNumber = 0;
    double top = 0;
    double height = 0;
    double width = 0;
    qsizetype end = 0; // the first character after the line (in the whole text)
};

TextFramesetter::TextFramesetter(const AttributedText &text)
    : m_text(text)
{}

std::vector<TextFramesetter::Line> TextFramesetter::layoutLines(double width, double height) const
{
    std::vector<Line> lines;
    const QString &all = m_text.string();
    const bool limitedWidth = width < kUnlimited;
    const double limitHeight = height < kUnlimited ? height + kFitTolerance : std::numeric_limits<double>::max();
    double top = 0;
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        const bool last = end < 0;
        if (last)
            end = all.size();
        const QVariantMap attributes = m_text.attributesAt(start < all.size() ? start
                                                                              : std::max<qsizetype>(0, start - 1));
        auto layout = std::make_shared<QTextLayout>(all.mid(start, end - start), TextAttributes::fontOf(attributes));
        layout->setTextOption(optionFor(TextAttributes::paragraphStyleOf(attributes), limitedWidth));
        layout->setFormats(formatsFor(m_text, start, end - start));
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(limitedWidth ? width : kUnlimited);
            line.setPosition(QPointF(0, 0));
            if (top + line.height() > limitHeight) {
                layout->endLayout();
                return lines;
            }
            const qsizetype lineEnd = start + line.textStart() + line.textLength();
            const bool paragraphEnd = lineEnd >= end;
            lines.push_back(Line {layout, line.lineNumber(), top, line.height(),
                                  std::min(line.naturalTextWidth(), limitedWidth ? width : kUnlimited),
                                  paragraphEnd && !last ? end + 1 : lineEnd});
            top += line.height();
        }
        layout->endLayout();
        if (last)
            break;
        start = end + 1;
    }
    return lines;
}

QSizeF TextFramesetter::suggestFrameSize(const QSizeF &constraints, Range *fitRange) const
{
    const std::vector<Line> lines = layoutLines(constraints.width(), constraints.height());
    double width = 0;
    double height = 0;
    for (const Line &line : lines) {
        width = std::max(width, line.width);
        height = line.top + line.height;
    }
    if (fitRange)
        *fitRange = Range {0, lines.empty() ? 0 : std::min(lines.back().end, m_text.length())};
    return {width, height};
}

void TextFramesetter::draw(QPainter &painter, const QPointF &origin, const QSizeF &frameSize) const
{
    const std::vector<Line> lines = layoutLines(frameSize.width(), frameSize.height());
    for (const Line &line : lines) {
        QTextLine textLine = line.layout->lineAt(line.lineNumber);
        textLine.setPosition(QPointF(0, line.top));
        textLine.draw(&painter, origin);
    }
}
