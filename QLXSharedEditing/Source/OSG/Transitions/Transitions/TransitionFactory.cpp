#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageBarsSwipeTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageCopyMachineTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageCrossBlurTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFadeToBlackTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFadeToColourTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFadeToWhiteTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFlashTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageModTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImagePageCurlTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageRippleTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/OSGPushTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/QLXOSGMotionAnimation.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionAnimationCurve.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Bundle/Bundle.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <mutex>

namespace {

// Names are looked up in the library's string table; English stands for itself.
QString localized(const char *english) { return QCoreApplication::translate("TransitionFactory", english); }

template <class Renderer> TransitionRendererClass rendererClass(const char *name)
{
    return {QString::fromLatin1(name),
            [](osg::Texture *one, osg::Texture *two, const std::shared_ptr<const ColourSpace> &colorspace,
               osg::Node *target, const std::shared_ptr<ZephroSize> &size, plat::ErrorPtr *error) {
                return Renderer::transitionWithImageOne(one, two, colorspace, target, size, error);
            }};
}

const QColor kOrange = QColor::fromRgbF(1, 0.5, 0);
const QColor kBlue = QColor::fromRgbF(0, 0, 1);

QVariantList buildTypes()
{
    using F = TransitionFactory;
    const auto points = ZephroGeometryUtils::getPointsFormatter();
    const auto degrees = ZephroGeometryUtils::getRadiansToDegreesFormatter();
    const QSizeF centre(0, 0);
    QMap<unsigned, QString> directions {
        {0u, localized("Right")}, {1u, localized("Left")}, {2u, localized("Up")}, {3u, localized("Down")}};
    return {
        F::type(QStringLiteral("crossfade"), localized("Crossfade"), rendererClass<OSGTransition>("OSGTransition"), {}),
        F::type(QStringLiteral("crossfade_blur"), localized("Crossfade with Blur"),
                rendererClass<CoreImageCrossBlurTransition>("CoreImageCrossBlurTransition"), {}),
        F::type(QStringLiteral("flash"), localized("Flash"),
                rendererClass<CoreImageFlashTransition>("CoreImageFlashTransition"),
                {F::color_property(QStringLiteral("color"), localized("Color"), kOrange),
                 F::position_property(QStringLiteral("center"), localized("Position"), centre)}),
        F::type(QStringLiteral("fade_to_black"), localized("Fade to Black"),
                rendererClass<CoreImageFadeToBlackTransition>("CoreImageFadeToBlackTransition"), {}),
        F::type(QStringLiteral("fade_to_white"), localized("Fade to White"),
                rendererClass<CoreImageFadeToWhiteTransition>("CoreImageFadeToWhiteTransition"), {}),
        F::type(QStringLiteral("fade_to_color"), localized("Fade to Color"),
                rendererClass<CoreImageFadeToColourTransition>("CoreImageFadeToColourTransition"),
                {F::color_property(QStringLiteral("color"), localized("Color"), kOrange)}),
        F::type(QStringLiteral("push"), localized("Push"), rendererClass<OSGPushTransition>("OSGPushTransition"),
                {F::discrete_property(QStringLiteral("direction"), localized("Direction"), directions, 0u)}),
        F::type(QStringLiteral("bars_swipe"), localized("Bars Swipe"),
                rendererClass<CoreImageBarsSwipeTransition>("CoreImageBarsSwipeTransition"),
                {F::slider_property(QStringLiteral("barSwipeWidth"), localized("Bar Width"), 30, 1, 800, points),
                 F::slider_property(QStringLiteral("barSwipeAngle"), localized("Angle"), 3.14, 0, 6.28, degrees)}),
        F::type(QStringLiteral("copy_machine"), localized("Copy Machine"),
                rendererClass<CoreImageCopyMachineTransition>("CoreImageCopyMachineTransition"),
                {F::color_property(QStringLiteral("color"), localized("Color"), kBlue)}),
        F::type(QStringLiteral("mod"), localized("Shaped Holes"),
                rendererClass<CoreImageModTransition>("CoreImageModTransition"),
                {F::slider_property(QStringLiteral("modAngle"), localized("Angle"), 2, -3.14, 3.14, degrees),
                 F::slider_property(QStringLiteral("modRadius"), localized("Radius"), 150, 0.01, 400, points),
                 F::slider_property(QStringLiteral("modCompression"), localized("Compression"), 300, 10, 600, points),
                 F::position_property(QStringLiteral("modCenter"), localized("Position"), centre)}),
        F::type(
            QStringLiteral("page_curl"), localized("Page Curl"),
            rendererClass<CoreImagePageCurlTransition>("CoreImagePageCurlTransition"),
            {F::slider_property(QStringLiteral("pageCurlAngle"), localized("Angle"), -3.14 / 3.8, -3.14, 3.14, degrees),
             F::slider_property(QStringLiteral("pageCurlRadius"), localized("Radius"), 100, 0.01, 800, points)}),
        F::type(QStringLiteral("ripple"), localized("Ripple"),
                rendererClass<CoreImageRippleTransition>("CoreImageRippleTransition"),
                {F::slider_property(QStringLiteral("rippleWidth"), localized("Width"), 400, 10, 800, points),
                 F::slider_property(QStringLiteral("rippleScale"), localized("Scale"), 150, 1, 300, points),
                 F::position_property(QStringLiteral("rippleCenter"), localized("Position"), centre)}),
    };
}

TransitionPtr construct(const QVariantMap &entry, osg::Texture *one, osg::Texture *two,
                        const std::shared_ptr<const ColourSpace> &colorspace, osg::Node *target,
                        const std::shared_ptr<ZephroSize> &size, plat::ErrorPtr *error)
{
    const auto cls = entry.value(QStringLiteral("class")).value<TransitionRendererClass>();
    return cls.construct ? cls.construct(one, two, colorspace, target, size, error) : nullptr;
}

} // namespace

const QVariantList &TransitionFactory::transitionTypes()
{
    static QVariantList types;
    static std::once_flag once;
    std::call_once(once, [] {
        types = buildTypes();
        if (const QStringList missing = missingResources(); !missing.isEmpty())
            QLXLogInArea(kLoggingTransitions, kQLXLogFlagError, kQLXLogAsync,
                         "Transition resources are missing, those kinds will not draw: %@",
                         missing.join(QStringLiteral(", ")));
    });
    return types;
}

QStringList TransitionFactory::missingResources()
{
    QStringList missing;
    for (const char *name : {"Transition_Crossfade.frag", "Transition_Crossfade_Single.frag", "Transition_Push.frag",
                             "Transition_Push.vert", "Images/Ripple.png"}) {
        const QString path = plat::Bundle::main().pathForResource(QString::fromLatin1(name));
        if (path.isEmpty() || !QFileInfo(path).isFile())
            missing << QString::fromLatin1(name);
    }
    return missing;
}

QVariantMap TransitionFactory::findTransitionOfType(const QString &typeName)
{
    for (const QVariant &entry : transitionTypes()) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("typeName")).toString() == typeName)
            return map;
    }
    return {};
}

TransitionPtr TransitionFactory::transitionForTransitionSegment(const TransitionSegment &segment,
                                                                osg::Texture *imageOne, osg::Texture *imageTwo,
                                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                                osg::Node *targetNode,
                                                                const std::shared_ptr<ZephroSize> &size,
                                                                plat::ErrorPtr *error)
{
    return transitionForType(segment.transitionType(), imageOne, imageTwo, colorspace, targetNode, size, error);
}

TransitionPtr TransitionFactory::transitionForType(const QString &typeName, osg::Texture *imageOne,
                                                   osg::Texture *imageTwo,
                                                   const std::shared_ptr<const ColourSpace> &colorspace,
                                                   osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                   plat::ErrorPtr *error)
{
    QVariantMap entry = findTransitionOfType(typeName);
    if (entry.isEmpty()) {
        const QString fallback = TransitionSegment::defaultTransitionType();
        QLXLogInArea(kLoggingTransitions, kQLXLogFlagInfo, kQLXLogAsync,
                     "No transition exists with typename %@. Defaulting to %@", typeName, fallback);
        entry = findTransitionOfType(fallback);
        if (entry.isEmpty()) {
            ErrorDomain::setError(error, 0,
                                  "No transition exists with typename %@ (and couldn't instantiate %@ either).",
                                  typeName, fallback);
            return nullptr;
        }
    }
    return construct(entry, imageOne, imageTwo, colorspace, targetNode, size, error);
}

std::optional<QVariantList> TransitionFactory::propertyDefinitionFor(const QString &typeName, plat::ErrorPtr *error)
{
    const QVariantMap entry = findTransitionOfType(typeName);
    if (entry.isEmpty()) {
        ErrorDomain::setError(error, 0, "No transition with type '%@' can be found", typeName);
        return std::nullopt;
    }
    if (!entry.contains(QStringLiteral("properties"))) {
        ErrorDomain::setError(error, 0, "The transition %@ doesn't have a properties section!", typeName);
        return std::nullopt;
    }
    return entry.value(QStringLiteral("properties")).toList();
}

bool TransitionFactory::applyDefaults(const QString &typeName, QVariantMap &dictionary, plat::ErrorPtr *error)
{
    const auto definitions = propertyDefinitionFor(typeName, error);
    if (!definitions)
        return false;
    for (const QVariant &item : *definitions) {
        const QVariantMap definition = item.toMap();
        const QString name = definition.value(QStringLiteral("propertyName")).toString();
        if (dictionary.contains(name) || !definition.contains(QStringLiteral("default")))
            continue;
        const QVariant value = definition.value(QStringLiteral("default"));
        QLXLogInArea(kLoggingTransitions, kQLXLogFlagInfo, kQLXLogAsync, "Setting %@=%@ (default value)", name,
                     value.toString());
        dictionary.insert(name, value);
    }
    return true;
}

QVariantList TransitionFactory::qlxAnimationCurveTypes()
{
    const std::pair<const char *, unsigned> curves[] = {
        {"Linear", 3u},
        {"Ease In", 1u},
        {"Ease Out", 2u},
        {"Ease In & Out", 0u},
        {"Bounce In", 5u},
        {"Bounce Out", 4u},
        {"Bounce In & Out", 6u},
        {"Overshoot In", 7u},
        {"Overshoot Out", 8u},
        {"Overshoot In & Out", 9u},
        {"Elastic In", 10u},
        {"Elastic Out", 11u},
        {"Elastic In & Out", 12u},
    };
    QVariantList list;
    for (const auto &[name, number] : curves)
        list.append(QVariantMap {{QStringLiteral("object"), number}, {QStringLiteral("value"), localized(name)}});
    return list;
}

std::shared_ptr<TransitionAnimationCurve> TransitionFactory::animationCurveFor(unsigned curve)
{
    if (curve <= 3) {
        auto platform = std::make_shared<PlatformAnimationCurve>(curve);
        platform->setDurationSeconds(1.0);
        return platform;
    }
    return QLXOSGMotionAnimation::animationWithDuration(1.0, curve);
}

QVariantList TransitionFactory::discreteTransitions()
{
    QVariantList list;
    for (const QVariant &item : transitionTypes()) {
        const QVariantMap entry = item.toMap();
        const QString readable = entry.value(QStringLiteral("readableName")).toString();
        const QString typeName = entry.value(QStringLiteral("typeName")).toString();
        bool hasChoice = false;
        for (const QVariant &p : entry.value(QStringLiteral("properties")).toList()) {
            const QVariantMap property = p.toMap();
            if (property.value(QStringLiteral("type")).toString() != QStringLiteral("choice"))
                continue;
            hasChoice = true;
            const QVariantMap map = property.value(QStringLiteral("map")).toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                const QString choice = it.value().toString();
                list.append(QVariantMap {
                    {QStringLiteral("name"), QStringLiteral("%1 %2").arg(readable, choice)},
                    {QStringLiteral("type"), typeName},
                    {QStringLiteral("uniqueType"), QStringLiteral("%1_%2").arg(typeName, choice.toLower())},
                    {QStringLiteral("properties"),
                     QVariantMap {{property.value(QStringLiteral("propertyName")).toString(), it.key().toUInt()}}},
                });
            }
        }
        if (!hasChoice)
            list.append(QVariantMap {{QStringLiteral("name"), readable}, {QStringLiteral("type"), typeName}});
    }
    std::stable_sort(list.begin(), list.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("name")).toString() < b.toMap().value(QStringLiteral("name")).toString();
    });
    return list;
}

QVariantMap TransitionFactory::type(const QString &typeName, const QString &readableName,
                                    const TransitionRendererClass &cls, const QVariantList &properties)
{
    return {{QStringLiteral("typeName"), typeName},
            {QStringLiteral("readableName"), readableName},
            {QStringLiteral("class"), QVariant::fromValue(cls)},
            {QStringLiteral("properties"), properties}};
}

QVariantMap TransitionFactory::discrete_property(const QString &name, const QString &readableName,
                                                 const std::optional<QMap<unsigned, QString>> &map,
                                                 const std::optional<unsigned> &defaultValue)
{
    QVariantMap record {{QStringLiteral("propertyName"), name},
                        {QStringLiteral("readableName"), readableName},
                        {QStringLiteral("type"), QStringLiteral("choice")}};
    if (defaultValue)
        record.insert(QStringLiteral("default"), *defaultValue);
    if (map) {
        // Keyed by the number as text (a QVariantMap's keys are strings), in numeric order.
        QVariantMap names;
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            names.insert(QString::number(it.key()), it.value());
        record.insert(QStringLiteral("map"), names);
    }
    return record;
}

QVariantMap TransitionFactory::color_property(const QString &name, const QString &readableName,
                                              const std::optional<QColor> &defaultColour)
{
    QVariantMap record {{QStringLiteral("propertyName"), name},
                        {QStringLiteral("readableName"), readableName},
                        {QStringLiteral("type"), QStringLiteral("color")}};
    if (defaultColour)
        record.insert(QStringLiteral("default"), *defaultColour);
    return record;
}

QVariantMap TransitionFactory::position_property(const QString &name, const QString &readableName, QSizeF defaultValue)
{
    return {{QStringLiteral("propertyName"), name},
            {QStringLiteral("readableName"), readableName},
            {QStringLiteral("type"), QStringLiteral("position")},
            {QStringLiteral("default"), defaultValue},
            {QStringLiteral("min"), QSizeF(-1, -1)},
            {QStringLiteral("max"), QSizeF(1, 1)}};
}

QVariantMap TransitionFactory::slider_property(const QString &name, const QString &readableName,
                                               const QVariant &defaultValue, const QVariant &min, const QVariant &max,
                                               const std::shared_ptr<NumberFormatter> &formatter)
{
    return {{QStringLiteral("propertyName"), name},
            {QStringLiteral("readableName"), readableName},
            {QStringLiteral("type"), QStringLiteral("slider")},
            {QStringLiteral("default"), defaultValue},
            {QStringLiteral("min"), min},
            {QStringLiteral("max"), max},
            {QStringLiteral("formatter"), QVariant::fromValue(formatter)}};
}
