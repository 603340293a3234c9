#pragma once
// The small reset-arrow button of the inspector and the crop editor: no
// bezel, no title, a clear background; the arrow dimmed to 30 % at rest,
// full under the pointer and the active arrow while pressed.
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkCell.h"

#include <QtGui/QImage>

class QAbstractButton;

class QLXSHAREDMODERN_EXPORT BlackResetCell : public QLXDarkCell
{
    Q_OBJECT

public:
    // Runs the image set-up.
    explicit BlackResetCell(QAbstractButton *control);
    ~BlackResetCell() override;

    // Momentary, hover-following; images for the theme state of now (the
    // platform look's arrows once themes are off): hoverImage the arrow,
    // nonHoverImage it at alpha 0.3 (none when the arrow has no size),
    // alternate image the active arrow, shown image nonHoverImage.
    void setupImagesSoWeHaveANiceHoverStyleCell();
    void awakeFromNib() { setupImagesSoWeHaveANiceHoverStyleCell(); }

    const QImage &hoverImage() const { return m_hoverImage; }
    void setHoverImage(const QImage &image) { m_hoverImage = image; }
    const QImage &nonHoverImage() const { return m_nonHoverImage; }
    void setNonHoverImage(const QImage &image) { m_nonHoverImage = image; }
    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    const QImage &alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QImage &image) { m_alternateImage = image; }
    int highlightsBy() const { return m_highlightsBy; }
    QColor backgroundColor() const { return QColor(Qt::transparent); }

    void mouseEntered();
    void mouseExited();

    // The alternate image while pressed, the image otherwise, in the
    // control's bounds; nothing else.
    void drawWithFrame(QPainter &painter, const QRectF &frame) override;
    bool drawsControlElement(QStyle::ControlElement element) const override;
    bool drawsComplexControl(QStyle::ComplexControl control) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QImage m_hoverImage;
    QImage m_nonHoverImage;
    QImage m_image;
    QImage m_alternateImage;
    int m_highlightsBy = 0;
};
