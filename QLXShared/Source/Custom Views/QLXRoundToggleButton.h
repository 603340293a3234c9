#pragma once
// The round toggle buttons with a small glyph (QLXLockButton,
// QLXHiddenButton): a circle in the button colour, a glyph that turns red
// while the represented object is in the button's active state, and a click
// that flips that state on the represented object. The button never changes
// its own state: the owner feeds the new state back (setLocked,
// setMediaHidden) after the click changed the object.
//
// Colours: button white 0.6, 0.4 while highlighted, 0.7 while disabled
// (over highlighting); glyph white 0.15, 0.5 while disabled, red 1, 0, 0 at
// 0.55 in the active state (over both). The glyph's coordinates are fixed
// in points from the bottom-left corner and do not scale with the button.
//
// Threads: main thread only. The represented object is referred to, not owned:
// it reads as null once it is destroyed.
#include "QLXSharedExport.h"

#include <QtCore/QMetaType>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class QPainter;

class QLXSHARED_EXPORT QLXRoundToggleButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *representedObject READ representedObject WRITE setRepresentedObject)

public:
    explicit QLXRoundToggleButton(QWidget *parent = nullptr);
    ~QLXRoundToggleButton() override;

    bool isHighlighted() const { return m_highlighted; }
    // Does not redraw.
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    QObject *representedObject() const { return m_representedObject.data(); }
    void setRepresentedObject(QObject *object) { m_representedObject = object; }

    // The names of the bound properties, in order.
    virtual QStringList exposedBindings() const = 0;
    // The type of a bound property (invalid for an unknown name).
    QMetaType valueClassForBinding(const QString &binding) const;

    QSize sizeHint() const override { return QSize(16, 16); }

    // The colours the button draws with now.
    QColor buttonColor() const;
    QColor glyphColor() const;

protected:
    // locked / mediaHidden.
    virtual bool isInActiveState() const = 0;
    // Strokes or fills the glyph, in the current pen and brush colour.
    virtual void drawGlyph(QPainter &painter) = 0;
    // Flips the represented object's state, or logs why it cannot.
    virtual void toggleRepresentedObject(QObject *object) = 0;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_highlighted = false;
    QPointer<QObject> m_representedObject;
};
