#pragma once
// A wrapping label whose preferred height follows its width: the height its
// text needs laid out 8 points narrower than the label, plus 8 points. Every
// change of width asks the layout again.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include <QtWidgets/QLabel>

class VORTIQKELVANEAPP_EXPORT ResizingMultiLineLabel : public QLabel
{
public:
    explicit ResizingMultiLineLabel(QWidget *parent = nullptr);

    QSize intrinsicContentSize() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
