#pragma once
// Test helper: a login manager ("org.freedesktop.login1") on the session bus
// with one session, the caller's, found by GetSessionByPID or by
// GetSession("auto"). The session's Active and LockedHint properties are
// held here; announcing a value stores it and sends the PropertiesChanged
// signal the login manager sends.
#include "tests/support/FakeBusService.h"

#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <atomic>
#include <memory>

class FakeLoginManager
{
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.login1");
    static inline const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
    static inline const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

    // byProcessRefused: GetSessionByPID is refused, so the session is found
    // only as the caller's own.
    explicit FakeLoginManager(const QString &sessionPath, bool active = true, bool locked = false,
                              bool byProcessRefused = false)
        : m_sessionPath(sessionPath)
        , m_state(std::make_shared<State>(active, locked))
        , m_service(kService, kManagerPath, answer(sessionPath, m_state, byProcessRefused), true)
    {}

    bool isRegistered() const { return m_service.isRegistered(); }
    const QString &sessionPath() const { return m_sessionPath; }
    // The service itself, to send signals of other shapes.
    FakeBusService &service() { return m_service; }

    // Changes a property without announcing it.
    void setLocked(bool locked) { m_state->locked = locked; }

    // Store the value and announce it; false when the signal was not sent.
    bool announceActive(bool active)
    {
        m_state->active = active;
        return announce(QStringLiteral("Active"), active);
    }
    bool announceLocked(bool locked)
    {
        m_state->locked = locked;
        return announce(QStringLiteral("LockedHint"), locked);
    }

private:
    struct State
    {
        State(bool isActive, bool isLocked)
            : active(isActive)
            , locked(isLocked)
        {}
        std::atomic<bool> active;
        std::atomic<bool> locked;
    };

    // Runs on the service's thread; holds the state, never the helper.
    static FakeBusService::Answer answer(const QString &sessionPath, const std::shared_ptr<State> &state,
                                         bool byProcessRefused)
    {
        return [sessionPath, state, byProcessRefused](const QDBusMessage &call) {
            if (call.member() == QStringLiteral("GetSessionByPID")) {
                if (byProcessRefused)
                    return call.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                                                 QStringLiteral("no session"));
                return call.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath)));
            }
            if (call.member() == QStringLiteral("GetSession") && call.arguments().value(0) == QStringLiteral("auto"))
                return call.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath)));
            if (call.member() == QStringLiteral("Get") && call.path() == sessionPath
                && call.arguments().value(0) == kSessionInterface) {
                const QString name = call.arguments().value(1).toString();
                if (name == QStringLiteral("Active"))
                    return call.createReply(QVariant::fromValue(QDBusVariant(state->active.load())));
                if (name == QStringLiteral("LockedHint"))
                    return call.createReply(QVariant::fromValue(QDBusVariant(state->locked.load())));
            }
            return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), call.member());
        };
    }

    bool announce(const QString &property, bool value)
    {
        return m_service.emitSignal(m_sessionPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                                    {kSessionInterface, QVariantMap {{property, value}}, QStringList()});
    }

    const QString m_sessionPath;
    const std::shared_ptr<State> m_state;
    FakeBusService m_service;
};
