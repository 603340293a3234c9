#pragma once
// A text view whose links (anchors, see URLTextViewAdditions) are followed
// with a click: pressing on a link colours it orange while the pointer
// stays on it; releasing on it opens it (SafeLinkOpener: web and mail links
// only); afterwards the link keeps the visited blue (0.1, 0.3, 0.8). A hand
// cursor shows over the visible links. Presses anywhere else, including
// beside a link whose nearest character belongs to it, are the text view's
// normal handling.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <QtCore/QRectF>
#include <QtCore/QUrl>
#include <QtWidgets/QTextEdit>

#include <vector>

class QLXSHARED_EXPORT URLTextView : public QTextEdit
{
    Q_OBJECT

public:
    static QColor highlightColor(); // orange, while pressed
    static QColor visitedColor(); // calibrated (0.1, 0.3, 0.8)

    explicit URLTextView(QWidget *parent = nullptr);
    ~URLTextView() override;

    struct LinkArea
    {
        QRectF rect; // viewport coordinates
        QUrl url;
    };
    // Rebuilds the hand-cursor areas: the visible parts of the rectangles of
    // every link in view.
    void resetCursorRects();
    const std::vector<LinkArea> &cursorRects() const { return m_cursorRects; }

    // The link at the viewport point (its rectangles contain the point);
    // the URL is empty when there is none.
    QUrl linkAt(QPointF viewportPoint) const;
    bool isTrackingLink() const { return m_tracking.active; }
    bool isLinkHighlighted() const { return m_tracking.highlighted; }

signals:
    // A link was opened (or refused) on release.
    void linkActivated(const QUrl &url, bool opened);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Range
    {
        int start = 0;
        int length = 0;
    };
    struct Tracking
    {
        bool active = false;
        bool highlighted = false;
        Range range;
        QUrl url;
        std::vector<QRectF> rects;
    };

    std::optional<Range> linkRangeAt(int position, QUrl *url) const;
    std::vector<QRectF> rectsOfRange(Range range) const;
    bool findLink(QPointF viewportPoint, Tracking *found) const;
    void colourRange(Range range, const QColor &color);
    QPointF documentOffset() const;

    Tracking m_tracking;
    std::vector<LinkArea> m_cursorRects;
};
