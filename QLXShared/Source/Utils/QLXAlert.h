#pragma once
// The system's simple modal questions and notices: a title, an informative
// text made from a format and its arguments, and one to three buttons.
//
//   auto alert = QLXAlert::alertWithTwoButtons(tr("Delete?"), tr("OK"), tr("Cancel"),
//                                              "Delete %@?", name);
//   if (alert->runModal() == ModalAlert::kFirstButtonReturn) ...
//
// The factories answer plain alerts (ModalAlert), not QLXAlert objects; the
// caller owns the alert and runs it. runModal() answers 1000, 1001 or 1002
// for the first, second or third button. The format is code: outside text
// (names, paths, messages from elsewhere) only ever goes in as an argument.
// A QLXAlert itself sets the application's icon before each run.
//
// Threads: main thread only (see ModalAlert).
#include "QLXSharedExport.h"
#include "QLXShared/Source/Utils/ModalAlert.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

class QLXSHARED_EXPORT QLXAlert : public ModalAlert
{
    Q_OBJECT

public:
    explicit QLXAlert(QWidget *parent = nullptr);
    ~QLXAlert() override;

    // Sets the application's icon, then runs the alert.
    int runModal() override;

    // The alert with the title as message text, the informative text, the
    // first button always and the second and third only when given (in that
    // order). Not run.
    static std::unique_ptr<ModalAlert> alertWithManyButtonsText(const QString &title, const QString &buttonText,
                                                                const std::optional<QString> &secondButtonText,
                                                                const std::optional<QString> &thirdBtnText,
                                                                const QString &informativeText);

    template <typename Format, typename... Args>
    static std::unique_ptr<ModalAlert> alertWithManyButtons(const QString &title, const QString &buttonText,
                                                            const std::optional<QString> &secondButtonText,
                                                            const std::optional<QString> &thirdBtnText,
                                                            const Format &message, const Args &...args)
    {
        return alertWithManyButtonsText(title, buttonText, secondButtonText, thirdBtnText,
                                        plat::format(message, args...));
    }

    template <typename Format, typename... Args>
    static std::unique_ptr<ModalAlert> alertWithThreeButtons(const QString &title, const QString &buttonText,
                                                             const QString &secondButtonText,
                                                             const QString &thirdBtnText, const Format &message,
                                                             const Args &...args)
    {
        return alertWithManyButtons(title, buttonText, secondButtonText, thirdBtnText, message, args...);
    }

    // A null second title (std::nullopt) adds one button only.
    template <typename Format, typename... Args>
    static std::unique_ptr<ModalAlert> alertWithTwoButtons(const QString &title, const QString &buttonText,
                                                           const std::optional<QString> &secondButtonText,
                                                           const Format &message, const Args &...args)
    {
        return alertWithManyButtons(title, buttonText, secondButtonText, std::nullopt, message, args...);
    }

    template <typename Format, typename... Args>
    static std::unique_ptr<ModalAlert> alertWithSingleButton(const QString &title, const QString &buttonText,
                                                             const Format &message, const Args &...args)
    {
        return alertWithManyButtons(title, buttonText, std::nullopt, std::nullopt, message, args...);
    }
};
