#pragma once
// The vertical "BASIC" tag of the default preset's row: a green strip (more
// saturated while the row is selected) with the word running along its
// height in white.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include <QtWidgets/QLabel>

class VORTIQKELVANEAPP_EXPORT BasicPresetLabel : public QLabel
{
public:
    explicit BasicPresetLabel(QWidget *parent = nullptr);

    void awakeFromNib();
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    // The strip's colour in the current selection state.
    QColor fillColor() const;

    // The text's size turned on its side, 5 points wider.
    QSize intrinsicContentSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
};
