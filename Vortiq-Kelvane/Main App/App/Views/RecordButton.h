#pragma once
// The round record button of the main window's bottom bar: a disc with a red
// dot that brightens under the mouse. It asks for 50 x 50 points and never
// takes the keyboard focus.
//
// Colours (the disc drawn in the button inset by 1 point; the dot half its
// size, centred):
//   disc: pressed, the window background with the disabled text colour as
//   stroke; enabled, the control background with the control shadow; disabled,
//   the control background with the inactive selection colour.
//   dot (red only): pressed 0.8/0.6, hovered 1.0/0.8, otherwise 0.9/0.7
//   (fill/stroke), at 20 % opacity when disabled.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

class VORTIQKELVANEAPP_EXPORT RecordButton : public QAbstractButton
{
public:
    explicit RecordButton(QWidget *parent = nullptr);

    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The dot's fill and stroke in the current state.
    QColor dotFillColor() const;
    QColor dotStrokeColor() const;
    QColor discFillColor() const;
    QColor discStrokeColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};
