#pragma once
// An image view with rounded corners on a black ground and a thin shaded
// rim: white along the top edge fading out within 5 points, darkening to
// black at the bottom edge. The image is scaled down proportionally to fit
// (never up) and centred.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QLXSHARED_EXPORT QLXImageView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage)
    Q_PROPERTY(float radius READ radius WRITE setRadius)

public:
    static constexpr float kDefaultRadius = 3.5f;

    explicit QLXImageView(QWidget *parent = nullptr);
    ~QLXImageView() override;

    const QImage &image() const { return m_image; }
    // Redraws.
    void setImage(const QImage &image);
    float radius() const { return m_radius; }
    // Does not redraw.
    void setRadius(float radius) { m_radius = radius; }

    // Where the image is drawn inside the bounds.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawRim(QPainter &painter) const;

    QImage m_image;
    float m_radius = kDefaultRadius;
};
