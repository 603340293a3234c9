#include "Platform/Foundation/Exception.h"

#include "Platform/Foundation/Demangle.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace plat {

const QString kExceptionNameKey = QStringLiteral("PlatExceptionName");
const QString kExceptionCallStackKey = QStringLiteral("PlatExceptionCallStack");

namespace {

constexpr int kMaxFrames = 256;

// The return addresses of the calling thread's stack, starting at
// `firstFrame` (the frames above it, this function's among them, are left
// out); the whole stack when that frame is not on it.
std::vector<void *> captureReturnAddresses(void *firstFrame)
{
    void *frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    const auto end = frames + count;
    const auto first = std::find(frames, end, firstFrame);
    return std::vector<void *>(first == end ? frames : first, end);
}

QString demangled(const char *symbol)
{
    if (std::strncmp(symbol, "_Z", 2) != 0)
        return QString::fromUtf8(symbol);
    return demangledName(symbol);
}

QString fileName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return QString::fromUtf8(slash ? slash + 1 : path);
}

// One frame as "<index> <image> 0x<address> <symbol> + <offset>".
QString symbolLine(int index, void *returnAddress)
{
    const auto address = reinterpret_cast<quintptr>(returnAddress);
    Dl_info info {};
    QString image = QStringLiteral("???");
    QString symbol = QStringLiteral("<unknown>");
    quint64 offset = 0;
    if (::dladdr(returnAddress, &info) != 0) {
        if (info.dli_fname && *info.dli_fname)
            image = fileName(info.dli_fname);
        if (info.dli_sname && info.dli_saddr) {
            symbol = demangled(info.dli_sname);
            offset = address - reinterpret_cast<quintptr>(info.dli_saddr);
        } else if (info.dli_fbase) {
            offset = address - reinterpret_cast<quintptr>(info.dli_fbase);
        }
    }
    return plat::format("%-4d %-35@ 0x%016llx %@ + %llu", index, image, quint64(address), symbol, offset);
}

} // namespace

Exception::Exception(QString name, QString reason, QVariantMap userInfo)
    : m_name(std::move(name))
    , m_reason(std::move(reason))
    , m_userInfo(std::move(userInfo))
    , m_returnAddresses(captureReturnAddresses(__builtin_return_address(0)))
{
    const QString text = m_reason.isEmpty() ? m_name : m_name + QStringLiteral(": ") + m_reason;
    m_what = text.toStdString();
}

Exception::~Exception() = default;
Exception::Exception(const Exception &) = default;
Exception &Exception::operator=(const Exception &) = default;

const char *Exception::what() const noexcept { return m_what.c_str(); }

QStringList Exception::callStackSymbols() const
{
    QStringList lines;
    lines.reserve(qsizetype(m_returnAddresses.size()));
    for (size_t i = 0; i < m_returnAddresses.size(); ++i)
        lines << symbolLine(int(i), m_returnAddresses[i]);
    return lines;
}

QString Exception::callStackText() const
{
    QString text;
    for (const QString &line : callStackSymbols())
        text += line + QLatin1Char('\n');
    return text;
}

ErrorPtr Exception::toError(const QString &domain, qint64 code) const
{
    QVariantMap userInfo = m_userInfo;
    userInfo.insert(kLocalizedDescriptionKey, m_reason.isEmpty() ? m_name : m_reason);
    if (!m_reason.isEmpty())
        userInfo.insert(kLocalizedFailureReasonKey, m_reason);
    userInfo.insert(kExceptionNameKey, m_name);
    userInfo.insert(kExceptionCallStackKey, callStackText());
    return Error::make(domain, code, userInfo);
}

} // namespace plat
