#include "QLXShared/Source/Utils/QLXAlert.h"

QLXAlert::QLXAlert(QWidget *parent)
    : ModalAlert(parent)
{}

QLXAlert::~QLXAlert() = default;

int QLXAlert::runModal()
{
    showApplicationIcon();
    return ModalAlert::runModal();
}

std::unique_ptr<ModalAlert> QLXAlert::alertWithManyButtonsText(const QString &title, const QString &buttonText,
                                                               const std::optional<QString> &secondButtonText,
                                                               const std::optional<QString> &thirdBtnText,
                                                               const QString &informativeText)
{
    auto alert = std::make_unique<ModalAlert>();
    alert->setMessageText(title);
    alert->setInformativeTextPlain(informativeText);
    alert->addButtonWithTitle(buttonText);
    if (secondButtonText)
        alert->addButtonWithTitle(*secondButtonText);
    if (thirdBtnText)
        alert->addButtonWithTitle(*thirdBtnText);
    return alert;
}
