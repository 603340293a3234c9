#pragma once
// The application's about window: the application's icon and name and a
// centred text (the info provider's text, or the version and the maker's
// notice). The window ("AboutBox") is built on the first showWindow(),
// centred on the screen and faded in.
//
// Threads: the main thread. The controller owns its window.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/CoreText/AttributedText.h"
#include "QLXSharedModern/UI/About/AboutBoxInfo.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <memory>

class QLXSHAREDMODERN_EXPORT AboutBoxWindowController
{
public:
    static const QString kWindowName; // "AboutBox"

    explicit AboutBoxWindowController(std::shared_ptr<AboutBoxInfo> infoProvider);
    ~AboutBoxWindowController();
    AboutBoxWindowController(const AboutBoxWindowController &) = delete;
    AboutBoxWindowController &operator=(const AboutBoxWindowController &) = delete;

    // The application's name.
    QString appName() const;
    // The provider's text, else standardMutableAboutInfo(), centred.
    AttributedText generalInfo() const;
    // "Version: <short version> (<version>)", CRLF, dateOfBuild(); no attributes.
    AttributedText standardMutableAboutInfo() const;
    // The maker's one-line notice with the current year.
    QString dateOfBuild() const;
    // Builds the window when needed, centres it, shows it and fades it in.
    void showWindow();
    // The window; null until the first showWindow().
    QWidget *window() const { return m_window.data(); }
    bool isWindowLoaded() const { return !m_window.isNull(); }

    const std::shared_ptr<AboutBoxInfo> &infoProvider() const { return m_infoProvider; }
    void setInfoProvider(std::shared_ptr<AboutBoxInfo> provider) { m_infoProvider = std::move(provider); }
    QLabel *iconView() const { return m_iconView.data(); }
    void setIconView(QLabel *view) { m_iconView = view; }

    // A copy whose whole range is centred.
    static AttributedText centerdString(const AttributedText &text);

private:
    void loadWindow();

    std::shared_ptr<AboutBoxInfo> m_infoProvider;
    QPointer<QWidget> m_window;
    QPointer<QLabel> m_iconView;
    QPointer<QLabel> m_nameLabel;
    QPointer<QLabel> m_infoLabel;
};
