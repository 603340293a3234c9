#pragma once
// One floating, pale-yellow tool-tip window shared by the process, placed
// next to the pointer of a given mouse event: its left edge 10 points right
// of the pointer, its top edge 28 points above it. It stays on screen,
// moving and resizing with each new text, until release() takes it away.
//
//   QLXToolTip::setString(tr("Drag to move"), event);
//   ...
//   QLXToolTip::release();
//
// Threads: main thread only; the shared tool tip is not locked.
#include "QLXSharedExport.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QFont>

class QMouseEvent;
class QWidget;
class ToolTipTextField;

class QLXSHARED_EXPORT QLXToolTip
{
public:
    // Builds the window (content rectangle (100, 100, 100, 20) in desktop
    // points) and shows it at once.
    QLXToolTip();
    ~QLXToolTip();
    QLXToolTip(const QLXToolTip &) = delete;
    QLXToolTip &operator=(const QLXToolTip &) = delete;

    // Shows the text next to the event's pointer; a null event counts as a
    // pointer at the desktop's origin.
    void setStringForEvent(const QString &text, const QMouseEvent *event);

    // Makes the shared tool tip when there is none, then forwards.
    static void setString(const QString &text, const QMouseEvent *event);
    // Closes the shared tool tip and forgets it; the next setString() makes a new one.
    static void release();
    // The shared tool tip's window; null when there is none.
    static QWidget *sharedWindow();

    QWidget *window() const { return m_window.data(); }
    ToolTipTextField *textField() const { return m_textField; }

private:
    QPointer<QWidget> m_window;
    ToolTipTextField *m_textField = nullptr;
    QFont m_textAttributes;
};
