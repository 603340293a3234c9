#pragma once
// What the publishing tests share: a fake browser (the desktop's handler of
// https addresses) that records the sign-in pages it is asked to open, the
// service addresses pointed at the test's HTTPS server, and full logging so
// the tests can check that no secret reaches the log.
#include "tests/Platform/Network/TestHttpsServer.h"
#include "tests/Platform/Security/TestKeyring.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

#include <functional>

class FakeBrowser : public QObject
{
    Q_OBJECT
public:
    FakeBrowser();
    ~FakeBrowser() override;
    QList<QUrl> opened;
    std::function<void(const QUrl &)> onOpen;
    QString lastState() const
    {
        return opened.isEmpty() ? QString() : QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));
    }
    QUrl lastRedirect() const
    {
        return opened.isEmpty()
                   ? QUrl()
                   : QUrl(QUrlQuery(opened.last()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    }
public Q_SLOTS:
    void open(const QUrl &url);
};

namespace publishingtest {

// Every service address setting points at `server`; client registration set.
void pointServicesAt(const vktest::TestHttpsServer &server);
// Logging on for every area and level.
void enableAllLogging();
// The settings file's bytes (after saving).
QByteArray settingsFileBytes();
// The sign-in page carried an S256 proof-key challenge and the code's
// exchange at tokenPath the verifier of that challenge.
void expectProofKey(const vktest::TestHttpsServer &server, const QString &tokenPath, const QUrl &page);

} // namespace publishingtest
