#include "Platform/Desktop/SharingService.h"

#include "Platform/Desktop/Opener.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <mutex>
#include <utility>

namespace plat {

const QString kSharingServiceNameOpenWithDefaultApplication = QStringLiteral("plat.share.OpenWith");
const QString kSharingServiceNameComposeEmail = QStringLiteral("plat.share.ComposeEmail");
const QString kSharingServiceNamePostVideoOnVimeo = QStringLiteral("plat.share.PostVideoOnVimeo");
const QString kSharingServiceErrorDomain = QStringLiteral("plat.SharingService");

namespace {

struct Registry
{
    std::mutex lock; // leaf; never held while a factory runs
    std::vector<std::pair<QString, SharingService::Factory>> factories;
};

Registry &registry()
{
    static Registry shared;
    return shared;
}

std::vector<std::pair<QString, SharingService::Factory>> registeredFactories()
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    return r.factories;
}

QString sharingText(const char *text) { return QCoreApplication::translate("SharingService", text); }

} // namespace

// --- Delegate --------------------------------------------------------------------------

SharingServiceDelegate::~SharingServiceDelegate() = default;
void SharingServiceDelegate::sharingServiceWillShareItems(SharingService &, const QVariantList &) {}
void SharingServiceDelegate::sharingServiceDidShareItems(SharingService &, const QVariantList &) {}
void SharingServiceDelegate::sharingServiceDidFailToShareItems(SharingService &, const QVariantList &, const ErrorPtr &)
{}

// --- Service ---------------------------------------------------------------------------

SharingService::SharingService(QString name, QString title)
    : m_name(std::move(name))
    , m_title(std::move(title))
    , m_menuItemTitle(m_title)
{}

SharingService::~SharingService() = default;

QString SharingService::localFilePath(const QVariant &item)
{
    if (item.typeId() != QMetaType::QUrl)
        return {};
    const QUrl url = item.toUrl();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

bool SharingService::allItemsAreURLs(const QVariantList &items)
{
    for (const QVariant &item : items)
        if (item.typeId() != QMetaType::QUrl)
            return false;
    return true;
}

bool SharingService::canPerformWithItems(const QVariantList &items) const
{
    if (items.isEmpty())
        return false;
    for (const QVariant &item : items) {
        const QString path = localFilePath(item);
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return false;
    }
    return true;
}

void SharingService::tellWillShare(const QVariantList &items)
{
    if (const auto receiver = delegate())
        receiver->sharingServiceWillShareItems(*this, items);
}

void SharingService::tellDidShare(const QVariantList &items)
{
    if (const auto receiver = delegate())
        receiver->sharingServiceDidShareItems(*this, items);
}

void SharingService::tellDidFail(const QVariantList &items, const ErrorPtr &error)
{
    if (const auto receiver = delegate())
        receiver->sharingServiceDidFailToShareItems(*this, items, error);
}

std::vector<SharingServicePtr> SharingService::sharingServicesForItems(const QVariantList &items)
{
    std::vector<SharingServicePtr> services;
    const auto offer = [&](const SharingServicePtr &service) {
        if (service && service->canPerformWithItems(items))
            services.push_back(service);
    };
    offer(std::make_shared<DefaultApplicationSharingService>());
    if (!MailSharingService::program().isEmpty())
        offer(std::make_shared<MailSharingService>());
    for (const auto &[name, factory] : registeredFactories())
        offer(factory ? factory() : nullptr);
    return services;
}

SharingServicePtr SharingService::sharingServiceNamed(const QString &name)
{
    if (name == kSharingServiceNameOpenWithDefaultApplication)
        return std::make_shared<DefaultApplicationSharingService>();
    if (name == kSharingServiceNameComposeEmail)
        return MailSharingService::program().isEmpty() ? nullptr : std::make_shared<MailSharingService>();
    for (const auto &[registered, factory] : registeredFactories())
        if (registered == name && factory)
            return factory();
    return nullptr;
}

void SharingService::registerSharingService(const QString &name, Factory factory)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    for (auto &entry : r.factories) {
        if (entry.first == name) {
            entry.second = std::move(factory);
            return;
        }
    }
    r.factories.emplace_back(name, std::move(factory));
}

void SharingService::unregisterSharingService(const QString &name)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    std::erase_if(r.factories, [&name](const auto &entry) { return entry.first == name; });
}

// --- Default application -------------------------------------------------------------------

DefaultApplicationSharingService::DefaultApplicationSharingService()
    : SharingService(kSharingServiceNameOpenWithDefaultApplication, sharingText("Open with Default Application"))
{}

bool DefaultApplicationSharingService::canPerformWithItems(const QVariantList &items) const
{
    return items.size() == 1 && SharingService::canPerformWithItems(items);
}

void DefaultApplicationSharingService::performWithItems(const QVariantList &items)
{
    const QString path = items.size() == 1 ? localFilePath(items.first()) : QString();
    tellWillShare(items);
    if (!path.isEmpty() && Opener::shared()->openFile(path)) {
        tellDidShare(items);
        return;
    }
    tellDidFail(items, Error::make(kSharingServiceErrorDomain, kSharingServiceCannotOpen,
                                   sharingText("No application could open the file.")));
}

// --- Mail --------------------------------------------------------------------------------------

MailSharingService::MailSharingService()
    : SharingService(kSharingServiceNameComposeEmail, sharingText("Mail"))
{}

QString MailSharingService::program() { return QStandardPaths::findExecutable(QStringLiteral("xdg-email")); }

void MailSharingService::performWithItems(const QVariantList &items)
{
    QStringList arguments;
    for (const QVariant &item : items) {
        const QString path = localFilePath(item);
        if (path.isEmpty())
            continue;
        arguments << QStringLiteral("--attach") << path;
    }
    const QString mail = program();
    tellWillShare(items);
    if (mail.isEmpty() || arguments.isEmpty() || !QProcess::startDetached(mail, arguments)) {
        tellDidFail(items, Error::make(kSharingServiceErrorDomain, kSharingServiceCannotStart,
                                       sharingText("The mail program could not be started.")));
        return;
    }
    tellDidShare(items);
}

} // namespace plat
