#pragma once
// The disclosure triangle of the inspector's collapsible sections.
// BlackDisclosureCell draws a triangle turned by disclosureRotation degrees
// (-90 open, pointing down; 0 closed, pointing right) about the middle of
// its button; BlackDisclosureButton carries the rotation as an animatable
// property ("disclosureRotation").
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkCell.h"

#include <QtGui/QPolygonF>
#include <QtWidgets/QAbstractButton>

class QPropertyAnimation;

namespace black_disclosure_geometry {

// The triangle's rectangle: the frame inset by 3 (open) or 4 (closed)
// horizontally and 4 vertically.
QLXSHAREDMODERN_EXPORT QRectF triangleRect(const QRectF &frame, bool open);
// The triangle about the origin, pointing right: (-W/2, -H/2), (W/2, 0), (-W/2, H/2).
QLXSHAREDMODERN_EXPORT QPolygonF triangle(const QSizeF &size);
// The drawing transformation: to the middle of the frame's size (the
// frame's origin does not count), turned by the rotation.
QLXSHAREDMODERN_EXPORT QTransform triangleTransform(const QSizeF &frameSize, double rotationDegrees);

} // namespace black_disclosure_geometry

class QLXSHAREDMODERN_EXPORT BlackDisclosureCell : public QLXDarkCell
{
    Q_OBJECT

public:
    static constexpr double kOpenRotation = -90;

    explicit BlackDisclosureCell(QAbstractButton *control);
    ~BlackDisclosureCell() override;

    // Always 15 x 20, whatever the bounds.
    static QSizeF cellSizeForBounds(const QRectF &bounds);

    double disclosureRotation() const { return m_rotation; }
    void setDisclosureRotation(double degrees) { m_rotation = degrees; }
    bool isOpen() const { return m_rotation == kOpenRotation; }

    void drawWithFrame(QPainter &painter, const QRectF &frame) override;
    bool drawsControlElement(QStyle::ControlElement element) const override;
    bool drawsComplexControl(QStyle::ComplexControl control) const override;

private:
    double m_rotation = kOpenRotation;
};

class QLXSHAREDMODERN_EXPORT BlackDisclosureButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(double disclosureRotation READ disclosureRotation WRITE setDisclosureRotation)

public:
    explicit BlackDisclosureButton(QWidget *parent = nullptr);
    ~BlackDisclosureButton() override;

    // The cell when it is a disclosure cell, otherwise null.
    BlackDisclosureCell *blackCell() const;
    // 0 without a disclosure cell.
    double disclosureRotation() const;
    // Sets the cell's rotation (when it has one) and redraws.
    void setDisclosureRotation(double degrees);
    // An animation of the rotation for "disclosureRotation"; null for other keys.
    QPropertyAnimation *defaultAnimationForKey(const QString &key);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
