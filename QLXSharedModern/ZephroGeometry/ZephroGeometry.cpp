#include "QLXSharedModern/ZephroGeometry/ZephroGeometry.h"
#include "QLXSharedModern/ZephroGeometry/ZephroPropertyNamesPrivate.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyTable.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

const QString ZephroGeometry::kClassName = QStringLiteral("ZephroGeometry");
const QString ZephroGeometry::kBackingScaleKey = QStringLiteral("_backingScale");
const QString ZephroGeometry::kRecordingScaleKey = QStringLiteral("_recordingScale");
const QString ZephroGeometry::kBadRecordingScaleException = QStringLiteral("BadRecordingScale");
const QString ZephroGeometry::kBadBackingScaleException = QStringLiteral("BadBackingScale");

namespace {

using namespace zephro_properties;

[[maybe_unused]] const bool kZephroGeometryRegistered = plat::registerArchiveClassWhenLoaded<ZephroGeometry>(
    ZephroGeometry::kClassName);

const QString kRecordingScaleProperty = QStringLiteral("recordingScale");

// A decoded scale, or 1 when the archive holds none that can be used.
double decodedScale(plat::KeyedUnarchiver &coder, const QString &key, const QString &className)
{
    const double scale = coder.decodeDouble(key);
    if (std::isfinite(scale) && scale != 0.0)
        return scale;
    QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "%@ archive has the unusable scale %f under %@; using 1", className, scale,
           key);
    return 1.0;
}

} // namespace

namespace zephro_detail {

std::uint64_t hashDouble(double value)
{
    if (value == 0.0)
        value = 0.0; // -0 hashes as 0
    if (std::isnan(value))
        return 0x7ff8000000000000ull;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Spread the bits (a 64-bit finaliser) so nearby values differ widely.
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdull;
    bits ^= bits >> 33;
    return bits;
}

double truncateThroughInt32(double value)
{
    if (std::isnan(value))
        return 0.0;
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    if (value <= kMin)
        return kMin;
    if (value >= kMax)
        return kMax;
    return static_cast<double>(static_cast<std::int32_t>(value));
}

} // namespace zephro_detail

ZephroGeometry::ZephroGeometry() = default;

ZephroGeometry::ZephroGeometry(double recordingScale, double backingScale)
{
    if (recordingScale == 0.0)
        throw plat::Exception(kBadRecordingScaleException, QStringLiteral("Can't have a recording scale of 0"));
    if (backingScale == 0.0)
        throw plat::Exception(kBadBackingScaleException, QStringLiteral("Can't have a backing scale of 0"));
    m_recordingScale = recordingScale;
    m_backingScale = backingScale;
}

ZephroGeometry::~ZephroGeometry() = default;

std::shared_ptr<ZephroGeometry> ZephroGeometry::geometryWithRecordingScale(double recordingScale, double backingScale)
{
    return std::make_shared<ZephroGeometry>(recordingScale, backingScale);
}

std::shared_ptr<ZephroGeometry> ZephroGeometry::copyGeometry() const
{
    auto copy = std::make_shared<ZephroGeometry>();
    copyScalesInto(*copy);
    return copy;
}

void ZephroGeometry::copyScalesInto(ZephroGeometry &copy) const
{
    copy.m_recordingScale = m_recordingScale;
    copy.m_backingScale = backingScale();
}

bool ZephroGeometry::isEqual(const ZephroGeometry *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToSameClass(*other);
}

bool ZephroGeometry::isEqualToSameClass(const ZephroGeometry &other) const { return isEqualToGeometry(other); }

bool ZephroGeometry::isEqualToGeometry(const ZephroGeometry &other) const
{
    return backingScale() == other.backingScale() && recordingScale() == other.recordingScale();
}

std::uint64_t ZephroGeometry::hash() const
{
    return 31u * zephro_detail::hashDouble(backingScale()) + zephro_detail::hashDouble(recordingScale());
}

QString ZephroGeometry::description() const
{
    return plat::format("<%@: ", className()) + plat::format("recScale=%2.2f", recordingScale())
           + plat::format(", backScale=%2.2f", backingScale())
           + plat::format(", pToPScale=%2.2f", pointsToPixelsScale()) + QStringLiteral(">");
}

QString ZephroGeometry::geometryDescriptionWith(const QString &details) const
{
    QString text = ZephroGeometry::description();
    if (!text.endsWith(QLatin1Char('>')))
        return plat::format("<%@: %@>", className(), details);
    text.insert(text.size() - 1, QStringLiteral(", ") + details);
    return text;
}

std::shared_ptr<ZephroGeometry> ZephroGeometry::roundGeometryWidthToMultipleOf32() const { return copyGeometry(); }

std::shared_ptr<ZephroGeometry> ZephroGeometry::integralizeGeometry(AlignmentOptions) const { return copyGeometry(); }

bool ZephroGeometry::isUsableScale(double scale) { return scale != 0.0 && std::isfinite(scale); }

void ZephroGeometry::setRecordingScale(double recordingScale)
{
    if (!isUsableScale(recordingScale)) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Refused the recording scale %f of %@", recordingScale, description());
        return;
    }
    willChange(kRecordingScaleProperty);
    m_recordingScale = recordingScale;
    didChange(kRecordingScaleProperty);
}

void ZephroGeometry::setBackingScale(double backingScale)
{
    if (!isUsableScale(backingScale)) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Refused the backing scale %f of %@", backingScale, description());
        return;
    }
    willChange(kBackingScaleProperty);
    m_backingScale = backingScale;
    didChange(kBackingScaleProperty);
}

void ZephroGeometry::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeDouble(backingScale(), kBackingScaleKey);
    coder.encodeDouble(recordingScale(), kRecordingScaleKey);
}

bool ZephroGeometry::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_backingScale = decodedScale(coder, kBackingScaleKey, className());
    m_recordingScale = decodedScale(coder, kRecordingScaleKey, className());
    return true;
}

QString ZephroGeometry::className() const { return kClassName; }

const plat::PropertyTable *ZephroGeometry::propertyTable() const { return staticPropertyTable(); }

const plat::PropertyTable *ZephroGeometry::staticPropertyTable()
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add(kRecordingScaleProperty, &ZephroGeometry::recordingScale, &ZephroGeometry::setRecordingScale)
            .add(kBackingScaleProperty, &ZephroGeometry::backingScale, &ZephroGeometry::setBackingScale)
            .add(QStringLiteral("pointsToPixelsScale"), &ZephroGeometry::pointsToPixelsScale)
            .dependsOn(QStringLiteral("pointsToPixelsScale"), {kRecordingScaleProperty, kBackingScaleProperty});
        return t;
    }();
    return &table;
}
