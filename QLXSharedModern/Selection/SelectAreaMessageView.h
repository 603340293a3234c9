#pragma once
// A rounded, translucent black box with white text, centred on its parent,
// that shows one message of the area selection while the mouse button is
// down. Hidden until a message is shown.
//
// Main thread only (widgets).
#include "QLXSharedModernExport.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;

class QLXSHAREDMODERN_EXPORT SelectAreaMessageView : public QWidget
{
public:
    static constexpr int kTextInset = 40;

    explicit SelectAreaMessageView(QWidget *parent = nullptr);
    ~SelectAreaMessageView() override;

    QLabel *messageLabel() const { return m_messageLabel; }
    // Sizes the box to the text plus the inset and centres it on the parent.
    void recentre();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_messageLabel = nullptr; // owned by this widget
};

// Shows and hides the message box.
class QLXSHAREDMODERN_EXPORT SelectAreaMessageViewController
{
public:
    static const QString kWholeScreenMessage; // the overlay's one message

    explicit SelectAreaMessageViewController(QWidget *parent = nullptr);
    ~SelectAreaMessageViewController();

    // Null once the parent has destroyed it.
    SelectAreaMessageView *selectAreaMessageView() const { return m_view.data(); }
    void showMessage(const QString &message);
    void hide();

private:
    QPointer<SelectAreaMessageView> m_view; // owned by its parent (or this controller without one)
    bool m_ownsView = false;
};
