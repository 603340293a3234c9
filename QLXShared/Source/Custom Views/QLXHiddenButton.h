#pragma once
// A round toggle with a ring that hides and shows the media of its
// represented object: a click sets the object's hidden state to the
// opposite of its value. The object must implement QLXHiddenButtonRequired;
// otherwise the click is only logged.
//
// Threads: main thread only.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Custom Views/QLXRoundToggleButton.h"

class QLXSHARED_EXPORT QLXHiddenButton : public QLXRoundToggleButton
{
    Q_OBJECT
    Q_PROPERTY(bool mediaHidden READ mediaHidden WRITE setMediaHidden)

public:
    explicit QLXHiddenButton(QWidget *parent = nullptr);
    ~QLXHiddenButton() override;

    bool mediaHidden() const { return m_mediaHidden; }
    // Does not redraw.
    void setMediaHidden(bool hidden) { m_mediaHidden = hidden; }

    // "mediaHidden", "representedObject", "enabled".
    QStringList exposedBindings() const override;

protected:
    bool isInActiveState() const override { return m_mediaHidden; }
    void drawGlyph(QPainter &painter) override;
    void toggleRepresentedObject(QObject *object) override;

private:
    bool m_mediaHidden = false;
};
