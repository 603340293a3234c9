#include "QLXSharedEditing/Source/Contexts/EditingAlerts.h"

#include "QLXShared/Source/Utils/QLXAlert.h"

#include <QtCore/QCoreApplication>

bool EditingAlerts::promptUserToRippleTrimForTransitions()
{
    const QString title = QCoreApplication::translate("EditingAlerts", "Not enough source media");
    const QString no = QCoreApplication::translate("EditingAlerts", "No");
    const QString yes = QCoreApplication::translate("EditingAlerts", "Yes");
    const QString message = QCoreApplication::translate(
        "EditingAlerts", "One or more segments does not have enough source media to create the transition. Do you "
                         "want to ripple trim these segments to create the transition?");
    const QString shorten = QCoreApplication::translate("EditingAlerts",
                                                        "This will shorten the duration of the project");
    const auto alert = QLXAlert::alertWithTwoButtons(title, no, yes, "%@\n\n%@", message, shorten);
    return alert->runModal() == ModalAlert::kSecondButtonReturn;
}
