#include "QLXShared/Source/Utils/UtilsAlertStandIn.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QThread>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace utils_alert {

namespace {

bool canShowWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

int runUtilsAlert(const QString &title, const QString &informativeText, const QStringList &buttons)
{
    if (!canShowWidgets()) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Alert not shown (no user interface on this thread): %@ - %@",
                     title, informativeText);
        return kFirstButtonReturn;
    }
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(title);
    box.setTextFormat(Qt::PlainText);
    // Line breaks of the texts are "\r\n"; labels want "\n".
    box.setInformativeText(QString(informativeText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QList<QAbstractButton *> added;
    static constexpr QMessageBox::ButtonRole kRoles[] = {QMessageBox::AcceptRole, QMessageBox::ActionRole,
                                                         QMessageBox::RejectRole};
    for (qsizetype i = 0; i < buttons.size() && i < 3; ++i)
        added.append(box.addButton(buttons[i], kRoles[i]));
    if (!added.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton *>(added.front()));
    box.exec();
    const qsizetype index = added.indexOf(box.clickedButton());
    return kFirstButtonReturn + int(index < 0 ? 0 : index);
}

} // namespace utils_alert
