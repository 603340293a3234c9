#pragma once
// What an end-to-end test of the application needs of the recording
// controller's messages: its alerts answered with the first button and kept,
// its errors kept, and any modal window closed (the session has no power
// manager, and the capture object's alert about it would wait for a click).
#include "Recording/RecordingController.h"

#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace e2e {

class ControllerAlerts
{
public:
    // Installs the controller's alert runner and error presenter.
    void install()
    {
        RecordingController::setAlertRunner([this](const RecordingController::Alert &alert, bool *) {
            alerts << alert.message;
            return 1001;
        });
        RecordingController::setErrorPresenter([this](const plat::ErrorPtr &error) { keep(error); });
        QObject::connect(&m_modalCloser, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_modalCloser.start(100);
    }
    void keep(const plat::ErrorPtr &error)
    {
        alerts << (error ? error->localizedDescription() : QStringLiteral("(no error)"));
    }
    QString joined() const { return alerts.join(QStringLiteral(" | ")); }

    QStringList alerts;

private:
    QTimer m_modalCloser;
};

} // namespace e2e
