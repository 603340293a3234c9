#pragma once
// A text field (a label) whose text is drawn engraved: a one-point shadow
// below it (EtchedTextCell). Made in code where interface descriptions place
// it; a new field starts with a white etching.
//
// Threads: main thread only.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Custom Views/EtchedText/EtchedTextCell.h"

#include <QtWidgets/QLabel>

class QLXSHARED_EXPORT EtchedText : public QLabel
{
    Q_OBJECT

public:
    explicit EtchedText(QWidget *parent = nullptr);
    explicit EtchedText(const QString &text, QWidget *parent = nullptr);

    const EtchedTextCell &cell() const { return m_cell; }
    // Forwarded to the cell; repaints.
    void setShadowColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EtchedTextCell m_cell;
};
