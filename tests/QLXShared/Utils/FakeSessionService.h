#pragma once
// A service of the test's own on the D-Bus session bus, served from a thread
// of its own (so the code under test may call it with a blocking call from the
// main thread). Each method call is answered by `answer`, which gets the call
// and answers the reply's arguments.
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <atomic>
#include <functional>

class FakeSessionService
{
public:
    using Answer = std::function<QVariantList(const QDBusMessage &call)>;

    FakeSessionService(const QString &service, const QString &path, Answer answer)
        : m_connectionName(QStringLiteral("vktest-fake-") + service)
        , m_service(service)
        , m_object(new Node(std::move(answer), m_calls))
    {
        m_thread.start();
        m_object->moveToThread(&m_thread);
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName));
        m_registered = m_connection->isConnected() && m_connection->registerService(service)
                       && m_connection->registerVirtualObject(path, m_object);
    }

    ~FakeSessionService()
    {
        if (m_connection && m_connection->isConnected()) {
            m_connection->unregisterService(m_service);
            m_connection.reset();
            QDBusConnection::disconnectFromBus(m_connectionName);
        }
        QMetaObject::invokeMethod(
            m_object, [object = m_object] { delete object; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool isRegistered() const { return m_registered; }
    int calls() const { return m_calls.load(); }

private:
    class Node : public QDBusVirtualObject
    {
    public:
        Node(Answer answer, std::atomic<int> &calls)
            : m_answer(std::move(answer))
            , m_calls(calls)
        {}
        QString introspect(const QString &) const override { return {}; }
        bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
        {
            if (message.type() != QDBusMessage::MethodCallMessage)
                return false;
            ++m_calls;
            const QVariantList arguments = m_answer(message);
            if (!message.isReplyRequired())
                return true;
            connection.send(message.createReply(arguments));
            return true;
        }

    private:
        Answer m_answer;
        std::atomic<int> &m_calls;
    };

    QString m_connectionName;
    QString m_service;
    std::atomic<int> m_calls {0};
    QThread m_thread;
    Node *m_object;
    std::unique_ptr<QDBusConnection> m_connection;
    bool m_registered = false;
};
