#include "QLXSharedModern/Publication/Publication.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Publication/PublicationTexts.h"
#include "QLXSharedModern/Publication/StableHash.h"

#include "Platform/Desktop/LocalizedDateFormat.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QBuffer>

#include <typeinfo>

const QString Publication::kArchiveClassName = QStringLiteral("Publication");

namespace {

[[maybe_unused]] const bool kPublicationRegisteredWhenLoaded =
    plat::ArchiveClassRegistry::shared().registerClass<Publication>(Publication::kArchiveClassName);

const QString kDateKey = QStringLiteral("_dateAndTime");
const QString kPersistenceKeyKey = QStringLiteral("_persistenceKey");
const QString kURLKey = QStringLiteral("_publicationURL");
const QString kIconKey = QStringLiteral("_icon");
const QString kTitleKey = QStringLiteral("_title");
const QString kDescriptionKey = QStringLiteral("_description");
const QString kFactoryNameKey = QStringLiteral("_endPointFactoryName");
const QString kEndPointNameKey = QStringLiteral("self.endPointName");
const QString kExportOptionKey = QStringLiteral("self.exportOption");

bool publicationSameText(const QString &a, const QString &b) { return a.isNull() == b.isNull() && a == b; }

QByteArray pngOf(const QImage &image)
{
    if (image.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::uint64_t hashOfImage(const QImage &image)
{
    if (image.isNull())
        return 0;
    const QImage normal = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    for (int y = 0; y < normal.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(normal.constScanLine(y)), normal.width() * 4);
    return stable_hash::fold(stable_hash::ofNumber(normal.width()), stable_hash::ofBytes(bytes));
}

} // namespace

Publication::Publication() = default;
Publication::~Publication() = default;

PublicationPtr Publication::initWithDateAndTime(const QDateTime &dateAndTime, const ExportOptionPtr &exportOptions)
{
    auto publication = std::make_shared<Publication>();
    publication->m_dateAndTime = dateAndTime;
    publication->m_persistenceKey = plat::format(
        "settings-%@",
        plat::localizedDateString(dateAndTime, plat::DateFormatStyle::Medium, plat::DateFormatStyle::Medium));
    if (const PublishingTargetPtr endPoint = exportOptions ? exportOptions->publishingEndPoint() : nullptr) {
        publication->m_icon = endPoint->icon();
        publication->m_title = endPoint->uploadTitle();
        publication->m_publicationDescription = endPoint->uploadDescription();
        publication->m_endPointName = endPoint->endpointName();
        publication->m_endPointFactoryName = endPoint->endPointFactoryName();
        publication->m_publicationURL = endPoint->publicationURL();
    }
    publication->m_exportOption = exportOptions ? exportOptions->copy() : nullptr;
    return publication;
}

PublicationPtr Publication::publicationWithDateAndTime(const QDateTime &dateAndTime,
                                                       const ExportOptionPtr &exportOptions)
{
    return initWithDateAndTime(dateAndTime, exportOptions);
}

QString Publication::label() const
{
    const QString title = m_title.isEmpty() ? publication_texts::localized(QStringLiteral("Untitled")) : m_title;
    if (!m_exportOption)
        return plat::format("%@", title);
    return plat::format("%@ (%dx%d)", title, static_cast<int>(m_exportOption->size().width()),
                        static_cast<int>(m_exportOption->size().height()));
}

QString Publication::lowerDetail() const
{
    return plat::format(
        "%@", plat::localizedDateString(m_dateAndTime, plat::DateFormatStyle::Short, plat::DateFormatStyle::Medium));
}

QColor Publication::lowerDetailTextColour() const
{
    const auto theme = QLXWindowTheme::theme();
    return theme ? theme->disabledTextColor() : QColor();
}

bool Publication::isEqual(const std::shared_ptr<const Publication> &other) const
{
    if (other.get() == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToPublication(other);
}

bool Publication::isEqualToPublication(const std::shared_ptr<const Publication> &other) const
{
    if (!other)
        return false;
    const bool sameOption = m_exportOption ? m_exportOption->isEqual(other->m_exportOption) : !other->m_exportOption;
    return m_dateAndTime == other->m_dateAndTime && publicationSameText(m_persistenceKey, other->m_persistenceKey)
           && m_publicationURL == other->m_publicationURL && m_icon == other->m_icon && sameOption
           && publicationSameText(m_title, other->m_title)
           && publicationSameText(m_publicationDescription, other->m_publicationDescription)
           && publicationSameText(m_endPointFactoryName, other->m_endPointFactoryName)
           && publicationSameText(m_endPointName, other->m_endPointName);
}

std::uint64_t Publication::hash() const
{
    using namespace stable_hash;
    std::uint64_t h = m_dateAndTime.isValid() ? ofNumber(static_cast<double>(m_dateAndTime.toMSecsSinceEpoch())) : 0;
    h = fold(h, ofString(m_persistenceKey));
    h = fold(h, m_publicationURL.isEmpty() ? 0 : ofString(m_publicationURL.toString(QUrl::FullyEncoded)));
    h = fold(h, hashOfImage(m_icon));
    h = fold(h, ofString(m_title));
    h = fold(h, ofString(m_publicationDescription));
    h = fold(h, ofString(m_endPointFactoryName));
    h = fold(h, ofString(m_endPointName));
    h = fold(h, m_exportOption ? m_exportOption->hash() : 0);
    return h;
}

PublicationPtr Publication::copy() const
{
    auto publication = std::make_shared<Publication>();
    publication->m_dateAndTime = m_dateAndTime;
    publication->m_persistenceKey = m_persistenceKey;
    publication->m_publicationURL = m_publicationURL;
    publication->m_icon = m_icon.copy();
    publication->m_title = m_title;
    publication->m_publicationDescription = m_publicationDescription;
    publication->m_endPointFactoryName = m_endPointFactoryName;
    publication->m_endPointName = m_endPointName;
    publication->m_exportOption = m_exportOption ? m_exportOption->copy() : nullptr;
    return publication;
}

void Publication::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeDate(m_dateAndTime, kDateKey);
    coder.encodeString(m_persistenceKey, kPersistenceKeyKey);
    coder.encodeString(m_publicationURL.isEmpty() ? QString() : m_publicationURL.toString(QUrl::FullyEncoded), kURLKey);
    coder.encodeData(pngOf(m_icon), kIconKey);
    coder.encodeString(m_title, kTitleKey);
    coder.encodeString(m_publicationDescription, kDescriptionKey);
    coder.encodeString(m_endPointFactoryName, kFactoryNameKey);
    coder.encodeString(m_endPointName, kEndPointNameKey);
    coder.encodeObject(m_exportOption, kExportOptionKey);
}

bool Publication::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_dateAndTime = coder.decodeDate(kDateKey);
    m_persistenceKey = coder.decodeString(kPersistenceKeyKey);
    const QString url = coder.decodeString(kURLKey);
    m_publicationURL = url.isNull() ? QUrl() : QUrl(url, QUrl::StrictMode);
    const QByteArray icon = coder.decodeData(kIconKey);
    m_icon = icon.isEmpty() ? QImage() : QImage::fromData(icon, "PNG");
    m_title = coder.decodeString(kTitleKey);
    m_publicationDescription = coder.decodeString(kDescriptionKey);
    m_endPointFactoryName = coder.decodeString(kFactoryNameKey);
    m_endPointName = coder.decodeString(kEndPointNameKey);
    m_exportOption = coder.decodeObjectOfClass<ExportOption>(kExportOptionKey);
    return !coder.error();
}
