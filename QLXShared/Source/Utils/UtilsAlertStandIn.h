#pragma once
// Internal to the Utils folder: the modal alerts of the folder check, shown
// through the shared alert factories (QLXAlert).
#include "QLXShared/Source/Utils/ModalAlert.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace utils_alert {

// The first, second and third buttons answer these, as callers of alerts expect.
inline constexpr int kFirstButtonReturn = ModalAlert::kFirstButtonReturn;
inline constexpr int kSecondButtonReturn = ModalAlert::kSecondButtonReturn;
inline constexpr int kThirdButtonReturn = ModalAlert::kThirdButtonReturn;

// Runs a modal alert with the title, the informative text and one to three
// buttons (the first is the default; further titles are ignored); answers
// the button's return value. Needs a QApplication and the main thread:
// elsewhere the alert is only logged and the first button's value answered.
int runUtilsAlert(const QString &title, const QString &informativeText, const QStringList &buttons);

} // namespace utils_alert
