#include "QLXShared/Source/Foundation/Debugging/RetainProxy.h"

#include "Platform/Foundation/Demangle.h"
#include "Platform/Foundation/Exception.h"
#include "QLXShared/Source/Categories/StringAdditions.h"
#include "QLXShared/Source/Foundation/ExceptionStackTrace.h"
#include "QLXShared/Source/Logging/ConsoleLog.h"

#include <cstdlib>

namespace {

const QString kStackKey = QStringLiteral("stack");
const QString kCallsKey = QStringLiteral("calls");
const QString kMethodNameKey = QStringLiteral("methodName");
const QString kRelevantSymbolKey = QStringLiteral("relevantSymbol");

} // namespace

// --- Reference ---------------------------------------------------------------

RetainProxy::Reference::Reference(std::shared_ptr<RetainProxy> proxy, std::shared_ptr<void> target)
    : m_proxy(std::move(proxy))
    , m_target(std::move(target))
{}

RetainProxy::Reference::Reference(const Reference &other)
    : m_proxy(other.m_proxy)
    , m_target(other.m_target)
{
    if (m_proxy && m_target)
        m_proxy->logRetain();
}

RetainProxy::Reference::Reference(Reference &&other) noexcept
    : m_proxy(std::move(other.m_proxy))
    , m_target(std::move(other.m_target))
{}

RetainProxy::Reference &RetainProxy::Reference::operator=(const Reference &other)
{
    if (this != &other) {
        Reference copy(other);
        *this = std::move(copy);
    }
    return *this;
}

RetainProxy::Reference &RetainProxy::Reference::operator=(Reference &&other) noexcept
{
    if (this != &other) {
        reset();
        m_proxy = std::move(other.m_proxy);
        m_target = std::move(other.m_target);
    }
    return *this;
}

RetainProxy::Reference::~Reference() { reset(); }

void RetainProxy::Reference::reset()
{
    std::shared_ptr<RetainProxy> proxy = std::move(m_proxy);
    std::shared_ptr<void> target = std::move(m_target);
    if (proxy && target)
        proxy->release(std::move(target));
}

// --- RetainProxy -----------------------------------------------------------

std::shared_ptr<RetainProxy> RetainProxy::proxyFor(std::shared_ptr<void> target, const QString &targetClassName)
{
    return std::make_shared<RetainProxy>(ConstructionKey(), std::move(target), targetClassName);
}

RetainProxy::RetainProxy(ConstructionKey, std::shared_ptr<void> target, QString targetClassName)
    : m_targetClassName(std::move(targetClassName))
    , m_target(std::move(target))
{}

QString RetainProxy::typeName(const std::type_info &type) { return plat::demangledName(type); }

RetainProxy::Reference RetainProxy::retain()
{
    std::shared_ptr<void> target = this->target();
    if (!target)
        return Reference();
    logRetain();
    return Reference(shared_from_this(), std::move(target));
}

void RetainProxy::release(std::shared_ptr<void> reference)
{
    logRelease();
    reference.reset();
    std::shared_ptr<void> letGo;
    {
        std::lock_guard lock(m_mutex);
        // Only the proxy's own reference is left: the target goes.
        if (m_target && m_target.use_count() == 1)
            letGo = std::move(m_target);
    }
}

const QStringList &RetainProxy::skipPatterns()
{
    // The exception machinery that records the stack, the proxy itself, and
    // the standard library's reference counting.
    static const QStringList patterns {
        QStringLiteral("plat::Exception::"),
        QStringLiteral("ExceptionStackTrace::"),
        QStringLiteral("__cxa_"),
        QStringLiteral("RetainProxy::"),
        QStringLiteral("std::__shared_count"),
        QStringLiteral("std::_Sp_counted"),
        QStringLiteral("std::(__)?shared_ptr"),
        QStringLiteral("std::(__)?weak_ptr"),
    };
    return patterns;
}

QString RetainProxy::parseSymbolToMethodName(const QString &symbolLine)
{
    const QString name = ExceptionStackTrace::parseSymbolLineToDictionary(symbolLine).value(kMethodNameKey).toString();
    return name == QLatin1String("<unknown>") ? QString() : name;
}

bool RetainProxy::shouldSkipThisMethod(const QString &methodName)
{
    for (const QString &pattern : skipPatterns()) {
        if (StringAdditions::isMatchedByRegex(methodName, plat::format("^%@", pattern)))
            return true;
    }
    return false;
}

std::optional<QVariantMap> RetainProxy::findCallerMethod(const QStringList &symbols)
{
    for (const QString &line : symbols) {
        const QString name = parseSymbolToMethodName(line);
        if (name.isEmpty() || shouldSkipThisMethod(name))
            continue;
        QVariantMap parsed = ExceptionStackTrace::parseSymbolLineToDictionary(line);
        parsed.insert(kMethodNameKey, name);
        return parsed;
    }
    return std::nullopt;
}

QString RetainProxy::methodNameForDict(const QVariantMap &parsedSymbol)
{
    return parsedSymbol.value(kMethodNameKey).toString();
}

QStringList RetainProxy::callStackSymbols(const char *name)
{
    // Making the exception records the stack; it is never thrown.
    const plat::Exception trace(QString::fromLatin1(name), QString());
    return ExceptionStackTrace::backtraceSymbols(trace);
}

void RetainProxy::logRetain()
{
    const QStringList symbols = callStackSymbols("retainLogging");
    const std::optional<QVariantMap> caller = findCallerMethod(symbols);
    if (!caller) {
        ConsoleLog::write(QStringLiteral(" *********** Coudln't parse trace for retain ... can't record it correctly"));
        return;
    }
    const QString method = methodNameForDict(*caller);
    {
        std::lock_guard lock(m_mutex);
        QVariantMap entry = m_retainLog.value(method).toMap();
        if (entry.isEmpty()) {
            entry.insert(kStackKey, symbols);
            entry.insert(kCallsKey, 0);
            entry.insert(kMethodNameKey, method);
            entry.insert(kRelevantSymbolKey, *caller);
        }
        entry.insert(kCallsKey, entry.value(kCallsKey).toInt() + 1);
        m_retainLog.insert(method, entry);
    }
    ConsoleLog::write(plat::format("Retain called on %@ from %@.", m_targetClassName, method));
}

void RetainProxy::logRelease()
{
    const QStringList symbols = callStackSymbols("releaseLogging");
    const std::optional<QVariantMap> caller = findCallerMethod(symbols);
    if (!caller)
        return;
    const QString method = methodNameForDict(*caller);
    bool forgotten = false;
    {
        std::lock_guard lock(m_mutex);
        QVariantMap entry = m_retainLog.value(method).toMap();
        if (entry.isEmpty()) {
            entry.insert(kStackKey, symbols);
            entry.insert(kCallsKey, 0);
            entry.insert(kMethodNameKey, method);
            entry.insert(kRelevantSymbolKey, *caller);
        }
        const int calls = entry.value(kCallsKey).toInt() - 1;
        entry.insert(kCallsKey, calls);
        forgotten = calls == 0;
        if (forgotten)
            m_retainLog.remove(method);
        else
            m_retainLog.insert(method, entry);
    }
    if (forgotten)
        ConsoleLog::write(plat::format("Forgetting about %@. It's done", method));
    ConsoleLog::write(plat::format("Release called on %@ from %@.", m_targetClassName, method));
}

QVariantMap RetainProxy::retainLog() const
{
    std::lock_guard lock(m_mutex);
    return m_retainLog;
}

void RetainProxy::setRetainLog(const QVariantMap &log)
{
    std::lock_guard lock(m_mutex);
    m_retainLog = log;
}

QString RetainProxy::retainLogAsString() const
{
    QStringList holders;
    const QVariantMap log = retainLog();
    for (auto it = log.constBegin(); it != log.constEnd(); ++it) {
        if (it.value().toMap().value(kCallsKey).toInt() > 0)
            holders << it.key();
    }
    return holders.join(QStringLiteral(", "));
}

std::shared_ptr<void> RetainProxy::target() const
{
    std::lock_guard lock(m_mutex);
    return m_target;
}

void RetainProxy::setTarget(std::shared_ptr<void> target)
{
    std::shared_ptr<void> previous;
    std::lock_guard lock(m_mutex);
    previous = std::exchange(m_target, std::move(target));
}

QString RetainProxy::description() const
{
    return plat::format("<RetainProxy for %@ %p>", m_targetClassName, static_cast<const void *>(this));
}
