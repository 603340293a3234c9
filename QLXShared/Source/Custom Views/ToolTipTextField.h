#pragma once
// The text of the shared tool tip (QLXToolTip): a centred label framed with
// a one-point line in white 0.925.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <QtWidgets/QLabel>

class QLXSHARED_EXPORT ToolTipTextField : public QLabel
{
    Q_OBJECT

public:
    explicit ToolTipTextField(QWidget *parent = nullptr);
    ~ToolTipTextField() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
