#pragma once
// Watching a pop-up's list window, so its opening can start an undo event.
// Threads: main thread only (widgets).
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QWidget>

namespace popup_list_window {

// Installs `filter` on the list window of `combo`, moving it off the window
// `watched` held before; `watched` then holds the new window.
inline void watch(QComboBox *combo, QPointer<QWidget> &watched, QObject *filter)
{
    QWidget *container = combo && combo->view() ? combo->view()->window() : nullptr;
    if (!container || container == watched)
        return;
    if (watched)
        watched->removeEventFilter(filter);
    watched = container;
    container->installEventFilter(filter);
}

} // namespace popup_list_window
