#include "QLXShared/Source/Utils/UtilsAlertStandIn.h"

#include "QLXShared/Source/Utils/QLXAlert.h"

#include <optional>

namespace utils_alert {

namespace {

std::optional<QString> titleAt(const QStringList &buttons, qsizetype index)
{
    if (index < buttons.size())
        return buttons[index];
    return std::nullopt;
}

} // namespace

int runUtilsAlert(const QString &title, const QString &informativeText, const QStringList &buttons)
{
    // The text is finished already: it goes in as an argument, never as a format.
    const std::unique_ptr<ModalAlert> alert = QLXAlert::alertWithManyButtons(
        title, buttons.value(0, QStringLiteral("OK")), titleAt(buttons, 1), titleAt(buttons, 2), "%@", informativeText);
    const int answer = alert->runModal();
    return answer == ModalAlert::kModalResponseAbort ? kFirstButtonReturn : answer;
}

} // namespace utils_alert
