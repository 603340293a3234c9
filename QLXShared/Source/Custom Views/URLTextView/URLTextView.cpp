#include "QLXShared/Source/Custom Views/URLTextView/URLTextView.h"

#include "QLXShared/Source/Custom Views/SafeLinkOpener.h"
#include "QLXShared/Source/Custom Views/URLTextView/RectArrayFunctions.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <optional>

QColor URLTextView::highlightColor() { return QColor::fromRgbF(1.0f, 0.5f, 0.0f, 1.0f); }

QColor URLTextView::visitedColor() { return QColor::fromRgbF(0.1f, 0.3f, 0.8f, 1.0f); }

URLTextView::URLTextView(QWidget *parent)
    : QTextEdit(parent)
{
    viewport()->setMouseTracking(true);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { resetCursorRects(); });
}

URLTextView::~URLTextView() = default;

QPointF URLTextView::documentOffset() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

std::optional<URLTextView::Range> URLTextView::linkRangeAt(int position, QUrl *url) const
{
    const QTextDocument *doc = document();
    const int count = doc->characterCount();
    const auto hrefAt = [doc, count](int pos) -> QString {
        if (pos < 0 || pos >= count - 1)
            return QString();
        QTextCursor cursor(const_cast<QTextDocument *>(doc));
        cursor.setPosition(pos);
        cursor.setPosition(pos + 1, QTextCursor::KeepAnchor);
        const QTextCharFormat format = cursor.charFormat();
        return format.isAnchor() ? format.anchorHref() : QString();
    };
    const QString href = hrefAt(position);
    if (href.isEmpty())
        return std::nullopt;
    int start = position;
    while (hrefAt(start - 1) == href)
        --start;
    int end = position + 1;
    while (hrefAt(end) == href)
        ++end;
    if (url)
        *url = QUrl(href);
    return Range {start, end - start};
}

std::vector<QRectF> URLTextView::rectsOfRange(Range range) const
{
    std::vector<QRectF> rects;
    const QPointF offset = documentOffset();
    const int rangeEnd = range.start + range.length;
    for (QTextBlock block = document()->findBlock(range.start); block.isValid() && block.position() < rangeEnd;
         block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        const QPointF origin = layout->position() - offset;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = block.position() + line.textStart();
            const int from = std::max(range.start, lineStart);
            const int to = std::min(rangeEnd, lineStart + line.textLength());
            if (from >= to)
                continue;
            const double x1 = line.cursorToX(from - block.position());
            const double x2 = line.cursorToX(to - block.position());
            rects.push_back(
                QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::fabs(x2 - x1), line.height()));
        }
    }
    return rects;
}

bool URLTextView::findLink(QPointF viewportPoint, Tracking *found) const
{
    if (document()->isEmpty())
        return false;
    const int cursorPosition = document()->documentLayout()->hitTest(viewportPoint + documentOffset(), Qt::FuzzyHit);
    if (cursorPosition < 0)
        return false;
    // The character under the point is the one before or after the nearest
    // cursor position.
    for (const int position : {cursorPosition, cursorPosition - 1}) {
        QUrl url;
        const std::optional<Range> range = linkRangeAt(position, &url);
        if (!range)
            continue;
        std::vector<QRectF> rects = NSCopyRectArray(rectsOfRange(*range));
        if (!NSMouseInRects(rects, false, viewportPoint))
            continue;
        found->range = *range;
        found->url = url;
        found->rects = std::move(rects);
        return true;
    }
    return false;
}

QUrl URLTextView::linkAt(QPointF viewportPoint) const
{
    Tracking found;
    return findLink(viewportPoint, &found) ? found.url : QUrl();
}

void URLTextView::colourRange(Range range, const QColor &color)
{
    QTextCursor cursor(document());
    cursor.setPosition(range.start);
    cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(color);
    cursor.mergeCharFormat(format);
}

void URLTextView::mousePressEvent(QMouseEvent *event)
{
    Tracking found;
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    if (!findLink(event->position(), &found)) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    m_tracking = std::move(found);
    m_tracking.active = true;
    m_tracking.highlighted = true;
    colourRange(m_tracking.range, highlightColor());
}

void URLTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_tracking.active) {
        const bool overLink = std::any_of(m_cursorRects.begin(), m_cursorRects.end(), [event](const LinkArea &area) {
            return area.rect.contains(event->position());
        });
        if (overLink)
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->setCursor(isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor);
        QTextEdit::mouseMoveEvent(event);
        return;
    }
    const bool inside = NSMouseInRects(m_tracking.rects, false, event->position());
    if (inside && !m_tracking.highlighted) {
        colourRange(m_tracking.range, highlightColor());
        m_tracking.highlighted = true;
    } else if (!inside && m_tracking.highlighted) {
        colourRange(m_tracking.range, visitedColor());
        m_tracking.highlighted = false;
    }
}

void URLTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tracking.active) {
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    const Tracking tracking = std::move(m_tracking);
    m_tracking = Tracking();
    const bool inside = NSMouseInRects(tracking.rects, false, event->position());
    colourRange(tracking.range, visitedColor());
    if (inside) {
        const bool opened = SafeLinkOpener::openLink(tracking.url);
        emit linkActivated(tracking.url, opened);
    }
}

void URLTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    resetCursorRects();
}

void URLTextView::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
    resetCursorRects();
}

void URLTextView::resetCursorRects()
{
    m_cursorRects.clear();
    const QRectF visible = viewport()->rect();
    const QTextDocument *doc = document();
    // Only the characters in view.
    const QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const QPointF offset = documentOffset();
    int position = std::max(0, layout->hitTest(offset, Qt::FuzzyHit));
    const int lastInView = layout->hitTest(offset + visible.bottomRight(), Qt::FuzzyHit);
    const int end = std::min(doc->characterCount() - 1, lastInView < 0 ? doc->characterCount() : lastInView + 1);
    while (position < end) {
        QUrl url;
        const std::optional<Range> range = linkRangeAt(position, &url);
        if (!range) {
            ++position;
            continue;
        }
        for (const QRectF &rect : rectsOfRange(*range)) {
            const QRectF part = rect.intersected(visible);
            if (!part.isEmpty())
                m_cursorRects.push_back({part, url});
        }
        position = range->start + range->length;
    }
}
