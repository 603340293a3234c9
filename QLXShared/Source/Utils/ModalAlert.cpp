#include "QLXShared/Source/Utils/ModalAlert.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QThread>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

constexpr int kIconSizePixels = 64;

QString withPlainLineBreaks(const QString &text)
{
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

ModalAlert::ModalAlert(QWidget *parent)
    : QMessageBox(parent)
{
    setTextFormat(Qt::PlainText);
    setWindowTitle(QApplication::applicationDisplayName());
}

ModalAlert::~ModalAlert() = default;

void ModalAlert::setMessageText(const QString &text) { setText(withPlainLineBreaks(text)); }

QString ModalAlert::messageText() const { return text(); }

void ModalAlert::setInformativeTextPlain(const QString &text)
{
    m_informativeText = text;
    setInformativeText(withPlainLineBreaks(text));
    // Shown as it stands: names and messages from outside are never read as markup.
    if (auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

QString ModalAlert::informativeTextPlain() const { return m_informativeText; }

QAbstractButton *ModalAlert::addButtonWithTitle(const QString &title)
{
    // The roles only place the buttons; the response code comes from the order.
    QPushButton *button = addButton(title, m_buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::ActionRole);
    if (m_buttons.isEmpty())
        setDefaultButton(button);
    if (title == QLatin1String("Cancel"))
        setEscapeButton(button);
    m_buttons.append(button);
    return button;
}

bool ModalAlert::canRunModalHere()
{
    QCoreApplication *app = QCoreApplication::instance();
    return qobject_cast<QApplication *>(app) && QThread::currentThread() == app->thread();
}

void ModalAlert::showApplicationIcon()
{
    const QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) {
        setIcon(QMessageBox::Information);
        return;
    }
    setIconPixmap(icon.pixmap(kIconSizePixels, kIconSizePixels));
}

int ModalAlert::runModal()
{
    if (!canRunModalHere()) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Alert not shown (no user interface on this thread): %@ - %@",
                     messageText(), m_informativeText);
        return kModalResponseAbort;
    }
    if (iconPixmap().isNull())
        showApplicationIcon();
    exec();
    const qsizetype index = m_buttons.indexOf(clickedButton());
    return index < 0 ? kModalResponseAbort : kFirstButtonReturn + int(index);
}
