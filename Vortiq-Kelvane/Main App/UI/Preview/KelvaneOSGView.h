#pragma once
// The application's scene host view: every scene view of the application is
// one (the "OSGSceneView" interface the scene library loads builds it). It
// lets the live preview window see each click first, so a double click can
// open the properties panel, and never takes keyboard focus, so the arrow
// keys stay with the preview view around it.
//
// Threads: main thread only.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedEditing/Source/OSG/OSGHostView.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPoint>

#include <memory>

class QMouseEvent;

// Sees the clicks of the live scene's view before the scene does.
class VORTIQKELVANEAPP_EXPORT PreviewWindowEventTap
{
public:
    virtual ~PreviewWindowEventTap();
    // True: the click was consumed.
    virtual bool mouseDownFromOSGView(QMouseEvent *event, int clickCount) = 0;
    // A right mouse-down, before the scene selects under it (never consumed).
    virtual void rightMouseDownFromOSGView(QMouseEvent *) {}
};

class VORTIQKELVANEAPP_EXPORT KelvaneOSGView : public OSGHostView
{
public:
    explicit KelvaneOSGView(QWidget *parent = nullptr);
    ~KelvaneOSGView() override;

    // Registers the "OSGSceneView" interface so that scene views are built
    // as this class.
    static void registerSceneViewInterface();

    std::shared_ptr<PreviewWindowEventTap> previewWindowEventTap() const { return m_eventTap.lock(); }
    void setPreviewWindowEventTap(const std::weak_ptr<PreviewWindowEventTap> &tap) { m_eventTap = tap; }
    static bool acceptsFirstResponder() { return false; }
    // The click count of the last press (1 single, 2 double, 3 triple ...).
    int lastClickCount() const { return m_clickCount; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int countClick(const QMouseEvent *event);

    std::weak_ptr<PreviewWindowEventTap> m_eventTap;
    QElapsedTimer m_lastPress;
    QPoint m_lastPressAt;
    int m_clickCount = 0;
};
