#pragma once
// A window that shows the picture of a DOT graph (the audio engine's, for
// diagnosis): one image view filling the window.
//
// Threads: main thread only; a render's picture is moved to the main thread
// before it is shown.
#include "QLXSharedModernExport.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class DOTGraph;
class QLabel;

class QLXSHAREDMODERN_EXPORT DOTGraphWindowController : public QWidget
{
    Q_OBJECT

public:
    explicit DOTGraphWindowController(QWidget *parent = nullptr);
    ~DOTGraphWindowController() override;

    QLabel *imageView() const { return m_imageView; }

    // Renders the graph and shows the picture; a failure is logged
    // ("Couldn't get the image. %@") and the view keeps what it showed.
    void showGraph(DOTGraph &graph);

private:
    QLabel *m_imageView = nullptr;
};
