#include "QLXSharedModern/UI/ColorQLXModernAdditions.h"

#include "Platform/Foundation/Exception.h"

#include <cmath>

namespace ColorQLXModernAdditions {

const QString kNoColourComponentsException = QStringLiteral("NoColourComponents");

namespace {

constexpr double kSimilarityTolerance = 0.01 + 1.0 / 65535.0;

} // namespace

QVariantMap qlxJSONRepresentation(const QColor &colour)
{
    if (!colour.isValid())
        plat::Exception::raise(kNoColourComponentsException, "The colour has no RGB components to read");
    const QColor rgb = colour.toRgb();
    return {{QStringLiteral("r"), double(rgb.redF())},
            {QStringLiteral("g"), double(rgb.greenF())},
            {QStringLiteral("b"), double(rgb.blueF())},
            {QStringLiteral("a"), double(rgb.alphaF())}};
}

bool qlxIsColourVerySimilarTo(const QColor &colour, const QColor &other)
{
    const QColor a = colour.toRgb();
    const QColor b = other.toRgb();
    const double pairs[4][2] = {
        {a.redF(), b.redF()}, {a.greenF(), b.greenF()}, {a.blueF(), b.blueF()}, {a.alphaF(), b.alphaF()}};
    for (const auto &pair : pairs) {
        if (std::fabs(pair[0] - pair[1]) > kSimilarityTolerance)
            return false;
    }
    return true;
}

std::optional<QColor> qlxColourFromJSONRepresentation(const QVariantMap &json)
{
    const auto component = [&json](const char *key) { return json.value(QString::fromLatin1(key)).toFloat(); };
    return qlxSafeRGBComponentAccessibleColor(
        QColor::fromRgbF(component("r"), component("g"), component("b"), component("a")));
}

std::optional<QColor> qlxSafeRGBComponentAccessibleColor(const QColor &colour)
{
    if (!colour.isValid())
        return std::nullopt;
    return colour.spec() == QColor::Rgb ? colour : colour.toRgb();
}

} // namespace ColorQLXModernAdditions
