#pragma once
// A box that shows a centred, etched message while it is empty: the
// inspector's "Nothing Selected".
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"

class QLXSHAREDEDITING_EXPORT EtchedTextInnerBox : public BlackBoxView
{
public:
    explicit EtchedTextInnerBox(QWidget *parent = nullptr);
    ~EtchedTextInnerBox() override;

    const QString &textToShowWhenEmpty() const { return m_text; }
    void setTextToShowWhenEmpty(const QString &text);
    bool isEmpty() const { return m_isEmpty; }
    // Set before the text.
    void setIsEmpty(bool empty) { m_isEmpty = empty; }
    QSize sizeHint() const override;
    QFont etchedFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_isEmpty = false;
};
