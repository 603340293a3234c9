#pragma once
// A service of the test's own on the D-Bus session bus, served from a thread
// of its own so the code under test may call it with blocking calls from the
// main thread. Every method call is recorded and answered by `answer`, which
// gets the call and gives the reply (call.createReply(...) or
// call.createErrorReply(...)). emitSignal() sends a signal from the service's
// connection, so receivers that match on the service name get it.
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class FakeBusService
{
public:
    using Answer = std::function<QDBusMessage(const QDBusMessage &call)>;

    struct Call
    {
        QString path;
        QString interface;
        QString member;
        QVariantList arguments;
    };

    // subtree: the service also answers for every path below `path`.
    FakeBusService(const QString &service, const QString &path, Answer answer, bool subtree = false)
        : m_connectionName(QStringLiteral("vktest-bus-") + service)
        , m_service(service)
        , m_path(path)
        , m_record(std::make_shared<Record>())
        , m_object(new Node(std::move(answer), m_record))
    {
        m_thread.start();
        m_object->moveToThread(&m_thread);
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName));
        m_registered = m_connection->isConnected() && ownName(service) && registerObject(subtree);
    }

    ~FakeBusService()
    {
        // The object and the name leave the connection at once; the
        // connection itself stays open for the rest of the process and serves
        // the next fake of the same name. Closing it here raced with Qt's
        // D-Bus thread, which tears a closed connection down later and once
        // crashed doing so.
        if (m_connection && m_connection->isConnected()) {
            m_connection->unregisterObject(m_path);
            m_connection->unregisterService(m_service);
        }
        m_connection.reset();
        QMetaObject::invokeMethod(
            m_object, [object = m_object] { delete object; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool isRegistered() const { return m_registered; }

    bool emitSignal(const QString &path, const QString &interface, const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        return m_connection && m_connection->send(signal);
    }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_record->mutex);
        return m_record->calls;
    }

private:
    // Other suites on the same bus may own the name for a moment: wait for it.
    bool ownName(const QString &service)
    {
        const QDeadlineTimer deadline(kNameWaitMs);
        while (!m_connection->registerService(service)) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    // Registering may give the object a child of the connection's (a subtree
    // does: Qt reads SubPath as its "export adaptors" bit), and a child must be
    // made on the thread its parent lives on: made from here it would lose its
    // parent and outlive the object. So the service's thread registers it,
    // before the object answers anything (nothing there can wait for us).
    bool registerObject(bool subtree)
    {
        bool registered = false;
        QMetaObject::invokeMethod(
            m_object,
            [&] {
                registered = m_connection->registerVirtualObject(
                    m_path, m_object, subtree ? QDBusConnection::SubPath : QDBusConnection::SingleNode);
            },
            Qt::BlockingQueuedConnection);
        return registered;
    }

    static constexpr int kNameWaitMs = 30000;

    struct Record
    {
        mutable std::mutex mutex;
        std::vector<Call> calls;
    };

    class Node : public QDBusVirtualObject
    {
    public:
        Node(Answer answer, std::shared_ptr<Record> record)
            : m_answer(std::move(answer))
            , m_record(std::move(record))
        {}
        QString introspect(const QString &) const override { return {}; }
        bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
        {
            if (message.type() != QDBusMessage::MethodCallMessage)
                return false;
            {
                std::lock_guard lock(m_record->mutex);
                m_record->calls.push_back({message.path(), message.interface(), message.member(), message.arguments()});
            }
            const QDBusMessage reply = m_answer(message);
            if (message.isReplyRequired())
                connection.send(reply);
            return true;
        }

    private:
        Answer m_answer;
        std::shared_ptr<Record> m_record;
    };

    QString m_connectionName;
    QString m_service;
    QString m_path;
    std::shared_ptr<Record> m_record;
    QThread m_thread;
    Node *m_object;
    std::unique_ptr<QDBusConnection> m_connection;
    bool m_registered = false;
};
