#pragma once
// The frame in which the live preview shows the live scene's host view (its
// only child, filling it). It reports, on every move or resize of the host
// view or of its window, where on the desktop the preview lies, so that the
// live scene can cover the preview in a capture of the same display. An
// image file dropped onto it becomes the recording preset's image
// watermark (asking first when another image is in use); files that are not
// readable images are refused.
//
// Threads: main thread only.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <memory>

class OSGHostView;
class Preset;
class QMimeData;
class RecordingController;

class VORTIQKELVANEAPP_EXPORT PreviewContainerView : public QWidget
{
public:
    explicit PreviewContainerView(OSGHostView *hostView, std::weak_ptr<RecordingController> recordingController,
                                  QWidget *parent = nullptr);
    ~PreviewContainerView() override;

    OSGHostView *osgHostView() const { return m_hostView.data(); }
    // The host view's frame in desktop points; empty outside a window.
    QRectF previewPosition() const;
    // The live scene's preset, else null.
    std::shared_ptr<Preset> preset() const;

    // --- Dropping an image ---------------------------------------------------------
    // A copy is offered while there is a live preset.
    bool draggingEntered(const QMimeData *data) const;
    static bool wantsPeriodicDraggingUpdates() { return false; }
    static bool prepareForDragOperation() { return true; }
    // The first dropped file becomes the preset's image watermark.
    bool performDragOperation(const QMimeData *data);

    // The question before another image replaces the one in use.
    static const char *const kReplaceMessage; // "Replace existing watermark image?"
    static const char *const kReplaceInformative;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Watches the host view and the current window again.
    void viewDidMoveToWindow();
    void reportPosition() const;

    QPointer<OSGHostView> m_hostView;
    QPointer<QWidget> m_watchedWindow;
    std::weak_ptr<RecordingController> m_recordingController;
};
