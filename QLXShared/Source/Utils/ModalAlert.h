#pragma once
// A plain modal alert: a message text, an informative text and buttons added
// in order. runModal() shows it modally and answers the response code of the
// button pressed: 1000 for the first button added, 1001 for the second,
// 1002 for the third and so on, as callers of alerts expect. The first button
// is the default (Return); a button titled "Cancel" also answers Escape.
// Like the desktop's own alerts it shows the application's icon.
//
// Threads: widgets: made, changed and run on the main thread only. Off the main
// thread, or without a QApplication, runModal() shows nothing, logs the
// alert and answers kModalResponseAbort.
#include "QLXSharedExport.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QMessageBox>

class QAbstractButton;

class QLXSHARED_EXPORT ModalAlert : public QMessageBox
{
    Q_OBJECT

public:
    static constexpr int kFirstButtonReturn = 1000;
    static constexpr int kSecondButtonReturn = 1001;
    static constexpr int kThirdButtonReturn = 1002;
    // The alert could not be run (no user interface on this thread) or was
    // closed without a button.
    static constexpr int kModalResponseAbort = -1001;

    explicit ModalAlert(QWidget *parent = nullptr);
    ~ModalAlert() override;

    void setMessageText(const QString &text);
    QString messageText() const;
    // Plain text; "\r\n" line breaks are shown as line breaks.
    void setInformativeTextPlain(const QString &text);
    QString informativeTextPlain() const;

    // Adds a button after the ones already added and answers it.
    QAbstractButton *addButtonWithTitle(const QString &title);
    // The buttons in the order they were added.
    const QList<QAbstractButton *> &buttonsInOrder() const { return m_buttons; }

    // Shows the alert modally; the response code of the button pressed.
    virtual int runModal();

    // Whether alerts can be shown on the calling thread now.
    static bool canRunModalHere();

protected:
    // The application's icon (or the information icon when it has none).
    void showApplicationIcon();

private:
    QString m_informativeText;
    QList<QAbstractButton *> m_buttons;
};
