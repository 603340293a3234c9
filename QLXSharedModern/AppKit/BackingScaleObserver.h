#pragma once
// The registration made by
// WindowQLXModernAdditions::adjustLayerContentsScaleWhenWindowBackingChanges():
// when the window moves to a screen of another backing scale, the layers'
// contents scale becomes the window's backing scale (device-pixel ratio) and
// each layer is marked as needing display. Holds the window weakly and the
// layers strongly until stopped.
//
// Threads: the main thread (the change is handled there, queued).
#include "QLXSharedModernExport.h"

#include "Platform/Layers/Layer.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class QLXSHAREDMODERN_EXPORT BackingScaleObserver : public QObject
{
    Q_OBJECT

public:
    BackingScaleObserver(QWidget *window, std::vector<std::shared_ptr<plat::Layer>> layers);
    ~BackingScaleObserver() override;

    // Gives every layer the window's current backing scale and marks it for display.
    void backingPropertiesChanged();
    // Ends the registration; the layers are let go.
    void stop();
    bool isListening() const { return m_listening; }

private:
    QPointer<QWidget> m_window;
    std::vector<std::shared_ptr<plat::Layer>> m_layers;
    QMetaObject::Connection m_connection;
    bool m_listening = false;
};
