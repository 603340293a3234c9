#pragma once
// The vocabulary of transitions, as class functions (no instances): the
// fixed table of the twelve transition kinds (each a record with
// "typeName", "readableName", "class" and "properties"), the property
// definitions of each kind ("propertyName", "readableName", "type" of
// "choice", "color", "position" or "slider", "default", "min", "max",
// "formatter", "map"), the thirteen timing curves, the renderer of a
// transition segment (falling back to the user's default kind) and the
// filling of a segment's parameters with its kind's defaults.
//
// Threads: the kinds table is built once under a once-only guard and only
// read afterwards; everything else is stateless. Callable from any thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/Transition.h"

#include <QtGui/QColor>
#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

class NumberFormatter;
class TransitionAnimationCurve;
class TransitionSegment;

Q_DECLARE_METATYPE(TransitionRendererClass)
Q_DECLARE_METATYPE(std::shared_ptr<NumberFormatter>)

class QLXSHAREDEDITING_EXPORT TransitionFactory
{
public:
    // The ordered kinds (the same list on every call).
    static const QVariantList &transitionTypes();
    // The first kind with that "typeName", or an empty map.
    static QVariantMap findTransitionOfType(const QString &typeName);

    // A new renderer for the segment's kind (the default kind when the
    // segment's is not in the table); null and *error when neither is.
    static TransitionPtr transitionForTransitionSegment(const TransitionSegment &segment, osg::Texture *imageOne,
                                                        osg::Texture *imageTwo,
                                                        const std::shared_ptr<const ColourSpace> &colorspace,
                                                        osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                        plat::ErrorPtr *error = nullptr);
    // The same for a kind given by name.
    static TransitionPtr transitionForType(const QString &typeName, osg::Texture *imageOne, osg::Texture *imageTwo,
                                           const std::shared_ptr<const ColourSpace> &colorspace, osg::Node *targetNode,
                                           const std::shared_ptr<ZephroSize> &size, plat::ErrorPtr *error = nullptr);

    // The kind's property definitions; nullopt and *error for an unknown kind.
    static std::optional<QVariantList> propertyDefinitionFor(const QString &typeName, plat::ErrorPtr *error = nullptr);
    // Stores every default the dictionary lacks; existing values stay.
    static bool applyDefaults(const QString &typeName, QVariantMap &dictionary, plat::ErrorPtr *error = nullptr);

    static unsigned defaultTransitionCurve() { return 0; }
    // The curve records ("object": number, "value": name), in menu order (new each call).
    static QVariantList qlxAnimationCurveTypes();
    // A new curve object of duration 1 s for the curve number.
    static std::shared_ptr<TransitionAnimationCurve> animationCurveFor(unsigned curve);
    // The flat menu list: one record per choice of a kind's "choice"
    // property, one per kind without; sorted by "name".
    static QVariantList discreteTransitions();

    // The library resources the renderers read (the shader sources and the
    // ripple's shading picture) that are missing; the table's first build
    // logs them as an error.
    static QStringList missingResources();

    // --- Builders of the table's records -------------------------------------------
    static QVariantMap type(const QString &typeName, const QString &readableName, const TransitionRendererClass &cls,
                            const QVariantList &properties);
    static QVariantMap discrete_property(const QString &name, const QString &readableName,
                                         const std::optional<QMap<unsigned, QString>> &map,
                                         const std::optional<unsigned> &defaultValue);
    static QVariantMap color_property(const QString &name, const QString &readableName,
                                      const std::optional<QColor> &defaultColour);
    static QVariantMap position_property(const QString &name, const QString &readableName, QSizeF defaultValue);
    static QVariantMap slider_property(const QString &name, const QString &readableName, const QVariant &defaultValue,
                                       const QVariant &min, const QVariant &max,
                                       const std::shared_ptr<NumberFormatter> &formatter);
};
