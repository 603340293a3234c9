#pragma once
// STAND-IN, internal to the Utils folder: the modal alerts of the folder
// check until the shared alert factories are available; they are to replace
// runUtilsAlert() then, and this pair of files is to go.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace utils_alert {

// The first, second and third buttons answer these, as callers of alerts expect.
inline constexpr int kFirstButtonReturn = 1000;
inline constexpr int kSecondButtonReturn = 1001;
inline constexpr int kThirdButtonReturn = 1002;

// Runs a modal alert with the title, the informative text and one to three
// buttons (the first is the default); answers the button's return value.
// Needs a QApplication and the main thread: elsewhere the alert is only
// logged and the first button's value answered.
int runUtilsAlert(const QString &title, const QString &informativeText, const QStringList &buttons);

} // namespace utils_alert
