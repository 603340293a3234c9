#pragma once
// The alert of the application's own alerts: announces on the default
// notification centre when it starts and stops running modally, with the
// alert as object and no user info, both posted synchronously on the
// calling (main) thread.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include "QLXShared/Source/Utils/ModalAlert.h"

#include <QtCore/QString>

QLXSHAREDMODERN_EXPORT extern const QString NSAlertWillRunModal; // "NSAlertWillRunModal"
QLXSHAREDMODERN_EXPORT extern const QString NSAlertDidStopRunningModal; // "NSAlertDidStopRunningModal"

class QLXSHAREDMODERN_EXPORT NotifyingAlert : public ModalAlert
{
    Q_OBJECT

public:
    explicit NotifyingAlert(QWidget *parent = nullptr);
    ~NotifyingAlert() override;

    // Posts the first notification, runs the alert, posts the second and
    // answers the alert's response unchanged.
    int runModal() override;
};
