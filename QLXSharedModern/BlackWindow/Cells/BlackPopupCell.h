#pragma once
// The dark pop-up cell (QComboBox): a rounded bezel in the heads-up
// theme's gradient and stroke, arrows in a fixed-width area at the right
// (one triangle for a pull-down, two for a pop-up), the title in the
// heads-up text colours, the item's image beside it. Menu use is one undo
// step: the start when the list opens, the end when an item is chosen,
// before the pop-up's own connections to activated() run (the cell is
// attached when the pop-up is made, so it connects first; the control's
// connections are never taken over or lost).
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkCell.h"
#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

#include <QtGui/QIcon>
#include <QtGui/QPolygonF>

class QComboBox;

namespace plat {
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace plat

namespace black_popup_geometry {

// The bezel rectangle F from the frame and the cell's natural height.
QLXSHAREDMODERN_EXPORT QRectF bezelRect(const QRectF &frame, double naturalHeight, quint64 controlSize);
// The arrow area's width.
QLXSHAREDMODERN_EXPORT double arrowAreaWidth(quint64 controlSize, bool bordered);
// The arrow triangles in a rectangle: one for a pull-down, two for a pop-up.
QLXSHAREDMODERN_EXPORT QList<QPolygonF> arrows(const QRectF &rect, quint64 controlSize, bool bordered, bool pullsDown);
// Title and image rectangles from the frame as passed.
struct TitleLayout
{
    QRectF title;
    QRectF image;
};
QLXSHAREDMODERN_EXPORT TitleLayout titleLayout(const QRectF &frame, quint64 controlSize, bool bordered,
                                               double titleHeight, bool hasImage, double imageWidth, int imagePosition);
// Where an image of the size goes in the image rectangle.
QLXSHAREDMODERN_EXPORT QRectF imageRect(const QRectF &frame, const QSizeF &imageSize, int imagePosition);

} // namespace black_popup_geometry

class QLXSHAREDMODERN_EXPORT BlackPopupCell : public QLXDarkCell, public ZephroCustomUndoTracking
{
    Q_OBJECT

public:
    static const QString kThemeKeyArchiveKey; // "themeKey"

    explicit BlackPopupCell(QComboBox *control);
    ~BlackPopupCell() override;

    QComboBox *popUp() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const;
    // "themeKey" when it holds a text, otherwise "gradientTheme".
    void initWithCoder(plat::KeyedUnarchiver &coder);
    BlackPopupCell *copyForControl(QComboBox *control) const;

    const QString &themeKey() const { return m_themeKey; }
    void setThemeKey(const QString &key) { m_themeKey = key; }
    bool pullsDown() const { return m_pullsDown; }
    void setPullsDown(bool pullsDown);
    int imagePosition() const { return m_imagePosition; }
    void setImagePosition(int position);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // --- Undo tracking -----------------------------------------------------------
    // Stores target and key path; from then on the cell follows the list
    // (start on opening) and the control's choices (end on a choice).
    void setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                     const QString &keyPath) override;
    std::shared_ptr<ZephroCustomUndoTrackingTarget> trackingTarget() const { return m_tracking.trackingTarget(); }
    const QString &keyPath() const { return m_tracking.keyPath(); }
    bool validateMenuItem(int index) const;
    void menuWillOpen();
    void menuItemWasSelected(int index);

    // --- Drawing ---------------------------------------------------------------
    void drawWithFrame(QPainter &painter, const QRectF &frame) override;
    bool drawsComplexControl(QStyle::ComplexControl control) const override;
    bool drawsControlElement(QStyle::ControlElement element) const override;
    // The label: drawn with the bezel already, so nothing here.
    void drawControlElement(QPainter &painter, const QRectF &frame, QStyle::ControlElement element) override;
    void drawImage(QPainter &painter, const QIcon &image, const QRectF &frame);
    void drawArrowsInRect(QPainter &painter, const QRectF &rect);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QColor titleColour() const;
    bool isBordered() const;

    QString m_themeKey;
    bool m_pullsDown = false;
    int m_imagePosition = 2;
    bool m_highlighted = false;
    ZephroCustomUndoTrackingState m_tracking;
    QPointer<QWidget> m_menuContainer;
    bool m_followsMenu = false;
};
