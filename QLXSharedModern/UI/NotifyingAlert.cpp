#include "QLXSharedModern/UI/NotifyingAlert.h"

#include "Platform/Foundation/NotificationCenter.h"

const QString NSAlertWillRunModal = QStringLiteral("NSAlertWillRunModal");
const QString NSAlertDidStopRunningModal = QStringLiteral("NSAlertDidStopRunningModal");

NotifyingAlert::NotifyingAlert(QWidget *parent)
    : ModalAlert(parent)
{}

NotifyingAlert::~NotifyingAlert() = default;

int NotifyingAlert::runModal()
{
    plat::NotificationCenter &center = plat::NotificationCenter::defaultCenter();
    center.post(NSAlertWillRunModal, this);
    const int response = ModalAlert::runModal();
    center.post(NSAlertDidStopRunningModal, this);
    return response;
}
