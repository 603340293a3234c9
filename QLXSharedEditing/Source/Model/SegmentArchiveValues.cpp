#include "QLXSharedEditing/Source/Model/SegmentArchiveValues.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiveError.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QHash>

#include <cmath>
#include <mutex>
#include <optional>

const QString kColourArchiveClassName = QStringLiteral("QLXColour");
const QString kFontArchiveClassName = QStringLiteral("QLXFont");

namespace {

const QString kRedKey = QStringLiteral("r");
const QString kGreenKey = QStringLiteral("g");
const QString kBlueKey = QStringLiteral("b");
const QString kAlphaKey = QStringLiteral("a");
const QString kFamilyKey = QStringLiteral("family");
const QString kPointSizeKey = QStringLiteral("pointSize");
const QString kWeightKey = QStringLiteral("weight");
const QString kItalicKey = QStringLiteral("italic");

bool isUnitComponent(double value) { return std::isfinite(value) && value >= 0.0 && value <= 1.0; }

void rejectValue(plat::KeyedUnarchiver &coder, const QString &why)
{
    coder.failWithError(plat::makeKeyedArchiveError(plat::KeyedArchiveError::DecodingFailed, why));
}

QVariant decodeColour(plat::KeyedUnarchiver &coder)
{
    const double r = coder.decodeDouble(kRedKey);
    const double g = coder.decodeDouble(kGreenKey);
    const double b = coder.decodeDouble(kBlueKey);
    const double a = coder.decodeDouble(kAlphaKey);
    if (!isUnitComponent(r) || !isUnitComponent(g) || !isUnitComponent(b) || !isUnitComponent(a)) {
        rejectValue(coder, QStringLiteral("A colour component lies outside 0 to 1"));
        return {};
    }
    return QVariant::fromValue(
        QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)));
}

QVariant decodeFont(plat::KeyedUnarchiver &coder)
{
    const QString family = coder.decodeString(kFamilyKey);
    const double size = coder.decodeDouble(kPointSizeKey);
    const qint32 weight = coder.decodeInt32(kWeightKey);
    if (family.isEmpty() || !std::isfinite(size) || size <= 0.0 || weight < 1 || weight > 1000) {
        rejectValue(coder, QStringLiteral("A font needs a family, a positive size and a weight from 1 to 1000"));
        return {};
    }
    QFont font(family);
    font.setPointSizeF(size);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(coder.decodeBool(kItalicKey));
    return QVariant::fromValue(font);
}

[[maybe_unused]] const bool kArchiveValuesRegistered = SegmentArchiveValues::registerArchiveValueClasses();

} // namespace

namespace SegmentArchiveValues {

bool registerArchiveValueClasses(plat::ErrorPtr *error)
{
    auto &registry = plat::ArchiveClassRegistry::shared();
    return registry.registerValueClass<QColor>(
               kColourArchiveClassName,
               [](plat::KeyedArchiver &coder, const QVariant &value) {
                   const QColor rgb = value.value<QColor>().toRgb();
                   coder.encodeDouble(rgb.redF(), kRedKey);
                   coder.encodeDouble(rgb.greenF(), kGreenKey);
                   coder.encodeDouble(rgb.blueF(), kBlueKey);
                   coder.encodeDouble(rgb.alphaF(), kAlphaKey);
               },
               decodeColour, error)
           && registry.registerValueClass<QFont>(
               kFontArchiveClassName,
               [](plat::KeyedArchiver &coder, const QVariant &value) {
                   const auto font = value.value<QFont>();
                   coder.encodeString(font.family(), kFamilyKey);
                   coder.encodeDouble(font.pointSizeF(), kPointSizeKey);
                   coder.encodeInt32(font.weight(), kWeightKey);
                   coder.encodeBool(font.italic(), kItalicKey);
               },
               decodeFont, error);
}

namespace {

// Segments store a few colours over and over (every new segment its border
// and shadow colours, every copy them again), so the archives of the latest
// colours are kept: each way is a whole archive otherwise. Bounded; a leaf
// lock, held for the look-up only.
template <class Key, class Value> class RecentValues
{
public:
    std::optional<Value> find(const Key &key) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_values.constFind(key);
        return found == m_values.cend() ? std::nullopt : std::optional<Value>(found.value());
    }
    void keep(const Key &key, const Value &value)
    {
        std::lock_guard lock(m_mutex);
        if (m_values.size() >= kLimit)
            m_values.clear();
        m_values.insert(key, value);
    }

private:
    static constexpr qsizetype kLimit = 256;
    mutable std::mutex m_mutex;
    QHash<Key, Value> m_values;
};

RecentValues<quint64, QByteArray> &recentColourArchives()
{
    static RecentValues<quint64, QByteArray> values;
    return values;
}

RecentValues<QByteArray, QColor> &recentArchivedColours()
{
    static RecentValues<QByteArray, QColor> values;
    return values;
}

} // namespace

QByteArray archivedColour(const QColor &colour)
{
    if (!colour.isValid())
        return {};
    // An RGB colour is its four 16-bit components, all that its archive holds.
    const QColor rgb = colour.toRgb();
    const quint64 key = quint64(rgb.rgba64());
    if (auto known = recentColourArchives().find(key))
        return *known;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootValue(QVariant::fromValue(rgb));
    if (!data.isEmpty())
        recentColourArchives().keep(key, data);
    return data;
}

QColor unarchivedColour(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    if (auto known = recentArchivedColours().find(data))
        return *known;
    const QVariant value = plat::KeyedUnarchiver::unarchivedObjectOfClasses({kColourArchiveClassName}, data);
    const QColor colour = value.metaType() == QMetaType::fromType<QColor>() ? value.value<QColor>() : QColor();
    if (colour.isValid())
        recentArchivedColours().keep(data, colour);
    return colour;
}

QByteArray archivedFont(const QFont &font)
{
    return plat::KeyedArchiver::archivedDataWithRootValue(QVariant::fromValue(font));
}

QFont unarchivedFont(const QByteArray &data, bool *ok)
{
    const QVariant value = data.isEmpty()
                               ? QVariant()
                               : plat::KeyedUnarchiver::unarchivedObjectOfClasses({kFontArchiveClassName}, data);
    const bool isFont = value.metaType() == QMetaType::fromType<QFont>();
    if (ok)
        *ok = isFont;
    return isFont ? value.value<QFont>() : QFont();
}

QVariant unarchivedSettingValue(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    return plat::KeyedUnarchiver::unarchivedObjectOfClasses({kColourArchiveClassName, kFontArchiveClassName}, data);
}

} // namespace SegmentArchiveValues
