#include "QLXSharedModern/UI/About/AboutBoxWindowController.h"

#include "QLXSharedModern/CoreText/TextAttributes.h"

#include "QLXShared/Source/Support/ApplicationIdentification.h"
#include "QLXShared/Source/Windowing/WindowFades.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QDate>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

const QString AboutBoxWindowController::kWindowName = QStringLiteral("AboutBox");

namespace {

constexpr int kIconSize = 128;

QString shownText(const AttributedText &text)
{
    QString shown = text.string();
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

AboutBoxWindowController::AboutBoxWindowController(std::shared_ptr<AboutBoxInfo> infoProvider)
    : m_infoProvider(std::move(infoProvider))
{}

AboutBoxWindowController::~AboutBoxWindowController() { delete m_window.data(); }

QString AboutBoxWindowController::appName() const
{
    const QString name = ApplicationIdentification::applicationName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

AttributedText AboutBoxWindowController::generalInfo() const
{
    std::optional<AttributedText> info = m_infoProvider ? m_infoProvider->aboutBoxInfoString() : std::nullopt;
    return centerdString(info ? *info : standardMutableAboutInfo());
}

AttributedText AboutBoxWindowController::standardMutableAboutInfo() const
{
    AttributedText text(plat::format("Version: %@ (%@)", ApplicationIdentification::applicationVersionShort(),
                                     ApplicationIdentification::applicationVersion()));
    text.append(plat::format("\r\n%@", dateOfBuild()));
    return text;
}

QString AboutBoxWindowController::dateOfBuild() const
{
    return plat::format("Copyright © %d Vortiq. All rights reserved.", QDate::currentDate().year());
}

AttributedText AboutBoxWindowController::centerdString(const AttributedText &text)
{
    AttributedText centred = text;
    TextParagraphStyle style;
    style.alignment = TextParagraphStyle::Alignment::Center;
    centred.addAttribute(kTextParagraphStyleAttribute, QVariant::fromValue(style), 0, centred.length());
    return centred;
}

void AboutBoxWindowController::loadWindow()
{
    auto *window = new QWidget(nullptr, Qt::Dialog);
    window->setObjectName(kWindowName);
    window->setWindowTitle(plat::format("About %@", appName()));
    auto *layout = new QVBoxLayout(window);
    if (!m_iconView) {
        m_iconView = new QLabel(window);
        m_iconView->setPixmap(QApplication::windowIcon().pixmap(kIconSize, kIconSize));
    } else {
        m_iconView->setParent(window);
    }
    m_iconView->setAlignment(Qt::AlignHCenter);
    m_nameLabel = new QLabel(appName(), window);
    QFont bold = m_nameLabel->font();
    bold.setBold(true);
    m_nameLabel->setFont(bold);
    m_nameLabel->setAlignment(Qt::AlignHCenter);
    m_infoLabel = new QLabel(window);
    m_infoLabel->setAlignment(Qt::AlignHCenter);
    m_infoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_iconView);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_infoLabel);
    m_window = window;
}

void AboutBoxWindowController::showWindow()
{
    if (!m_window)
        loadWindow();
    m_infoLabel->setText(shownText(generalInfo()));
    m_window->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_window->show();
    WindowFades::fadeIn(m_window.data());
}
