#pragma once
// A segmented control: a row of segments, each with a label and an
// optional image, of which one is selected (a click selects the segment
// under the pointer and is the control's action). Segments share the
// width equally. Styles: rounded (1) and small square (6).
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

class QLXSHAREDMODERN_EXPORT QLXSegmentedControl : public QWidget
{
    Q_OBJECT
    // What bindings read and write.
    Q_PROPERTY(int selectedSegment READ selectedSegment WRITE setSelectedSegment NOTIFY selectedSegmentChanged)

public:
    enum SegmentStyle : int { kRounded = 1, kSmallSquare = 6 };
    enum ImageScaling : int { kProportionallyDown = 0, kAxesIndependently = 1, kNone = 2 };

    explicit QLXSegmentedControl(QWidget *parent = nullptr);
    ~QLXSegmentedControl() override;

    int segmentCount() const { return int(m_segments.size()); }
    void setSegmentCount(int count);
    QString label(int segment) const;
    void setLabel(int segment, const QString &label);
    QIcon image(int segment) const;
    void setImage(int segment, const QIcon &image);
    int imageScaling(int segment) const;
    void setImageScaling(int segment, int scaling);
    // -1 when none.
    int selectedSegment() const { return m_selected; }
    void setSelectedSegment(int segment);
    int segmentStyle() const { return m_style; }
    void setSegmentStyle(int style);

    // Segment i's rectangle inside a frame: the frame's width shared equally.
    static QRectF segmentRect(const QRectF &frame, int segment, int count);
    int segmentAt(const QPointF &point) const;

    QSize sizeHint() const override;

signals:
    // A click chose the segment (the control's action).
    void segmentClicked(int segment);
    void selectedSegmentChanged(int segment);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Segment
    {
        QString label;
        QIcon image;
        int scaling = kProportionallyDown;
    };
    QList<Segment> m_segments;
    int m_selected = -1;
    int m_style = kRounded;
    int m_pressed = -1;
};
