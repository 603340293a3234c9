#pragma once
// A diagnostic stand-in for a shared object that records who takes and
// drops references to it. Code under study holds RetainProxy::Reference
// values instead of std::shared_ptr: making one (retain(), or copying one)
// is a retain, destroying one a release. Each retain and release finds its
// caller on the call stack (the first frame that is neither the proxy, the
// standard library's reference counting nor the exception machinery that
// records the stack) and counts it under that caller's method name, with a
// console line:
//   "Retain called on <target class> from <caller>."
//   "Release called on <target class> from <caller>."
// A caller whose count returns to 0 is forgotten ("Forgetting about
// <caller>. It's done"); retainLogAsString() names the callers still holding
// references.
//
//   auto proxy = RetainProxy::proxyFor(scene);
//   RetainProxy::Reference held = proxy->retain();
//   held.get<Scene>()->render();
//
// The proxy holds the target too. When a release leaves the proxy as the
// target's only owner, the target is let go.
//
// Callers are named from the dynamic symbol table: functions of programs
// linked without exported symbols show as "<unknown>" and are passed over.
// Every retain and release records a call stack: a diagnostic tool only.
//
// Threads: the log and the target are guarded by a mutex of the proxy;
// references may be made and dropped on any thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>
#include <mutex>
#include <optional>
#include <typeinfo>

class QLXSHARED_EXPORT RetainProxy : public std::enable_shared_from_this<RetainProxy>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // A counted reference to the target through the proxy.
    class QLXSHARED_EXPORT Reference
    {
    public:
        Reference() = default;
        Reference(const Reference &other);
        Reference(Reference &&other) noexcept;
        Reference &operator=(const Reference &other);
        Reference &operator=(Reference &&other) noexcept;
        ~Reference();

        template <class T> std::shared_ptr<T> get() const { return std::static_pointer_cast<T>(m_target); }
        explicit operator bool() const { return m_target != nullptr; }
        // Drops the reference now (a release).
        void reset();

    private:
        friend class RetainProxy;
        Reference(std::shared_ptr<RetainProxy> proxy, std::shared_ptr<void> target);

        std::shared_ptr<RetainProxy> m_proxy;
        std::shared_ptr<void> m_target;
    };

    template <class T> static std::shared_ptr<RetainProxy> proxyFor(std::shared_ptr<T> target)
    {
        return proxyFor(std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(target)),
                        typeName(typeid(T)));
    }
    static std::shared_ptr<RetainProxy> proxyFor(std::shared_ptr<void> target, const QString &targetClassName);

    RetainProxy(ConstructionKey, std::shared_ptr<void> target, QString targetClassName);

    // A new reference to the target (recorded as a retain); an empty
    // reference once the target has been let go.
    Reference retain();

    // The caller's method name in a call-stack symbol line; empty for a
    // frame without a name.
    static QString parseSymbolToMethodName(const QString &symbolLine);
    // Whether a frame belongs to the machinery the caller is looked behind.
    static bool shouldSkipThisMethod(const QString &methodName);
    // The parsed line of the first frame with a name that is not skipped.
    static std::optional<QVariantMap> findCallerMethod(const QStringList &symbols);
    static QString methodNameForDict(const QVariantMap &parsedSymbol);
    // The patterns shouldSkipThisMethod matches at the start of a name.
    static const QStringList &skipPatterns();

    // Method name -> {"stack", "calls", "methodName", "relevantSymbol"}.
    QVariantMap retainLog() const;
    void setRetainLog(const QVariantMap &log);
    // The callers with references outstanding, joined by ", ".
    QString retainLogAsString() const;

    std::shared_ptr<void> target() const;
    void setTarget(std::shared_ptr<void> target);
    const QString &targetClassName() const { return m_targetClassName; }

    QString description() const;

private:
    static QString typeName(const std::type_info &type);
    static QStringList callStackSymbols(const char *name);

    void release(std::shared_ptr<void> reference);
    void logRetain();
    void logRelease();

    const QString m_targetClassName;
    mutable std::mutex m_mutex;
    std::shared_ptr<void> m_target; // guarded by m_mutex
    QVariantMap m_retainLog; // guarded by m_mutex
};
