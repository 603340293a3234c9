#pragma once
// A text view that hands the font panel's font changes to a delegate
// instead of applying them to its own text: changeFont() passes the sender
// on when the delegate takes font changes (FontChangeReceiver), and
// otherwise does nothing.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include <QtCore/QPointer>
#include <QtWidgets/QTextEdit>

// What takes the font panel's changes.
class QLXSHAREDEDITING_EXPORT FontChangeReceiver
{
public:
    virtual ~FontChangeReceiver();
    virtual void changeFont(QObject *sender) = 0;
};

class QLXSHAREDEDITING_EXPORT FontPanelAwareTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit FontPanelAwareTextView(QWidget *parent = nullptr);
    ~FontPanelAwareTextView() override;

    // Held weakly.
    QObject *fontAwarenessDelegate() const { return m_fontAwarenessDelegate; }
    void setFontAwarenessDelegate(QObject *delegate) { m_fontAwarenessDelegate = delegate; }

public slots:
    // The font panel's change message.
    void changeFont(QObject *sender);

private:
    QPointer<QObject> m_fontAwarenessDelegate;
};
