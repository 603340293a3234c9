#include "QLXShared/Source/Utils/Version.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/TextNumbers.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QXmlStreamReader>

#include <cctype>
#include <climits>
#include <typeinfo>

const QString Version::kClassName = QStringLiteral("Version");
const QString Version::kMajorKey = QStringLiteral("major");
const QString Version::kMinorKey = QStringLiteral("minor");
const QString Version::kBuildKey = QStringLiteral("build");
const QString Version::kVersionKey = QStringLiteral("version");
const QString Version::kVersion64Key = QStringLiteral("version64");

namespace {

const QString kModelFile = QStringLiteral("/sys/class/dmi/id/product_name");
const QString kShortVersionKey = QStringLiteral("CFBundleShortVersionString");

[[maybe_unused]] const bool kVersionRegistered = plat::registerArchiveClassWhenLoaded<Version>(Version::kClassName);

// "CFBundleShortVersionString" of the top-level dictionary of an XML
// property list; a null string when the file holds none.
QString shortVersionFromInfoPlist(QIODevice &file)
{
    QXmlStreamReader xml(&file);
    int depth = 0;
    bool nextIsShortVersion = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth != 3) // plist > dict > entries of the top-level dictionary
            continue;
        const QStringView name = xml.name();
        if (name == u"key") {
            nextIsShortVersion = xml.readElementText() == kShortVersionKey;
            --depth;
            continue;
        }
        if (nextIsShortVersion)
            return name == u"string" ? xml.readElementText() : QString();
    }
    return {};
}

} // namespace

Version::Version(std::int32_t major, std::int32_t minor, std::int32_t build, std::int64_t version)
    : m_major(major)
    , m_minor(minor)
    , m_build(build)
    , m_version(version)
{}

Version::~Version() = default;

std::shared_ptr<Version> Version::versionWithString(const QString &versionString)
{
    if (versionString.isNull())
        return nullptr;
    const QStringList pieces = versionString.split(QLatin1Char('.'));
    auto result = std::make_shared<Version>();
    if (pieces.size() > 0)
        result->m_major = plat::leadingInteger32(pieces[0]);
    if (pieces.size() > 1)
        result->m_minor = plat::leadingInteger32(pieces[1]);
    if (pieces.size() > 2)
        result->m_build = plat::leadingInteger32(pieces[2]);
    return result;
}

std::shared_ptr<Version> Version::versionForBundle(const QString &bundlePath)
{
    const QString plistPath = plat::format("%@/Contents/Info.plist", bundlePath);
    QFile file(plistPath);
    if (!file.open(QIODevice::ReadOnly)) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "No bundle at path %@", bundlePath);
        return nullptr;
    }
    return versionWithString(shortVersionFromInfoPlist(file));
}

std::shared_ptr<Version> Version::applicationVersion()
{
    const plat::Bundle &bundle = plat::Bundle::main();
    const QVariant shortVersion = bundle.objectForInfoDictionaryKey(plat::Bundle::kShortVersionKey);
    if (shortVersion.toString().isEmpty())
        return nullptr;
    std::shared_ptr<Version> version = versionWithString(shortVersion.toString());
    const QVariant buildNumber = bundle.objectForInfoDictionaryKey(plat::Bundle::kVersionKey);
    if (buildNumber.isValid())
        version->m_version = plat::leadingInteger(buildNumber.toString());
    return version;
}

std::shared_ptr<Version> Version::copy() const { return std::make_shared<Version>(*this); }

double Version::asNumeric() const
{
    return double(m_major) * 100 + double(m_minor) * 10 + double(m_build) + double(m_version / 10);
}

QString Version::description() const { return plat::format("%d.%d.%d", m_major, m_minor, m_build); }

QString Version::longDescription() const
{
    return plat::format("%d.%d.%d (%li)", m_major, m_minor, m_build, m_version);
}

bool Version::isEqual(const Version *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToVersion(*other);
}

bool Version::isEqualToVersion(const Version &other) const
{
    return m_major == other.m_major && m_minor == other.m_minor && m_build == other.m_build
           && m_version == other.m_version;
}

std::strong_ordering operator<=>(const Version &a, const Version &b)
{
    if (auto c = a.m_major <=> b.m_major; c != 0)
        return c;
    if (auto c = a.m_minor <=> b.m_minor; c != 0)
        return c;
    if (auto c = a.m_build <=> b.m_build; c != 0)
        return c;
    return a.m_version <=> b.m_version;
}

int Version::compare(const Version &other) const
{
    const std::strong_ordering order = *this <=> other;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::uint64_t Version::hash() const
{
    return std::uint64_t(std::int64_t(m_major)) * 29791u + std::uint64_t(std::int64_t(m_minor)) * 961u
           + std::uint64_t(std::int64_t(m_build)) * 31u + std::uint64_t(m_version);
}

bool Version::isMajorOSUpgradeFrom(const Version *earlier) const
{
    if (!earlier)
        return true;
    if (m_major != earlier->m_major)
        return m_major > earlier->m_major;
    return m_minor > earlier->m_minor;
}

std::optional<QString> Version::modelIdentifier()
{
    QFile file(kModelFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString model = QString::fromLatin1(file.readAll()).trimmed();
    if (model.isEmpty())
        return std::nullopt;
    return model;
}

bool Version::isParallelsVM()
{
    const std::optional<QString> model = modelIdentifier();
    return model && model->contains(QStringLiteral("Parallels"));
}

bool Version::isTiger() const { return isTen() && m_minor == 4; }
bool Version::isTigerOrAbove() const { return isTen() && m_minor > 3; }
bool Version::isLeopard() const { return isTen() && m_minor == 5; }
bool Version::isTenFiveOrAbove() const { return isTen() && m_minor > 4; }
bool Version::isSnowLeopard() const { return isTen() && m_minor == 6; }
bool Version::isSnowLeopardOrAbove() const { return isTen() && m_minor > 5; }
bool Version::isLion() const { return isTen() && m_minor == 7; }
bool Version::isLionOrAbove() const { return isTen() && m_minor > 6; }
bool Version::isLionVersion0OrVersion1() const { return isLion() && m_build < 2; }
bool Version::isMountainLionOrAbove() const { return isTen() && m_minor > 7; }
bool Version::isMountainLion() const { return isTen() && m_minor == 8; }
bool Version::isMountainLionOrBelow() const { return isTen() && m_minor < 9; }
bool Version::isMavericks() const { return isTen() && m_minor == 9; }
bool Version::isMavericksOrAbove() const { return isTen() && m_minor > 8; }
bool Version::isYosemiteOrAbove() const { return isTen() && m_minor > 9; }
bool Version::isYosemiteOrBelow() const { return isTen() && m_minor <= 10; }
bool Version::isElCapitanOrAbove() const { return isTen() && m_minor > 10; }
bool Version::isElCapitanOrBelow() const { return isTen() && m_minor < 12; }
bool Version::isSierra() const { return isTen() && m_minor == 12; }
bool Version::isSierraOrAbove() const { return isTen() && m_minor > 11; }
bool Version::isHighSierraOrAbove() const { return isTen() && m_minor > 12; }
bool Version::isHighSierraOrBelow() const { return isTen() && m_minor < 14; }
bool Version::isMojaveOrAbove() const { return isTen() && m_minor > 13; }

// The build number is written twice: truncated to 32 bits under "version",
// as readers of earlier archives expect it, and whole under "version64",
// which readers prefer when it is there.
void Version::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeInt32(m_major, kMajorKey);
    coder.encodeInt32(m_minor, kMinorKey);
    coder.encodeInt32(m_build, kBuildKey);
    coder.encodeInt32(std::int32_t(std::uint32_t(std::uint64_t(m_version))), kVersionKey);
    coder.encodeInt64(m_version, kVersion64Key);
}

bool Version::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_major = coder.decodeInt32(kMajorKey);
    m_minor = coder.decodeInt32(kMinorKey);
    m_build = coder.decodeInt32(kBuildKey);
    if (coder.containsValueForKey(kVersion64Key))
        m_version = coder.decodeInt64(kVersion64Key);
    else
        m_version = coder.decodeInt32(kVersionKey);
    return true;
}

std::size_t qHash(const Version &version, std::size_t seed) noexcept { return std::size_t(version.hash()) ^ seed; }
