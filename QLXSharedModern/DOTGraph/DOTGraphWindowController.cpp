#include "QLXSharedModern/DOTGraph/DOTGraphWindowController.h"

#include "QLXSharedModern/DOTGraph/DOTGraph.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

DOTGraphWindowController::DOTGraphWindowController(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Audio Graph"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    m_imageView = new QLabel(scroll);
    m_imageView->setAlignment(Qt::AlignCenter);
    scroll->setWidget(m_imageView);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    resize(800, 600);
}

DOTGraphWindowController::~DOTGraphWindowController() = default;

void DOTGraphWindowController::showGraph(DOTGraph &graph)
{
    QPointer<QLabel> view = m_imageView;
    graph.dotToImageWithHandler([view](bool success, const plat::ErrorPtr &error, const QImage &image) {
        if (!success) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Couldn't get the image. %@", error);
            return;
        }
        // The label is looked at only on the main thread, where it may be
        // deleted; the application object outlives every render.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [view, image] {
                if (view)
                    view->setPixmap(QPixmap::fromImage(image));
            },
            Qt::QueuedConnection);
    });
}
