#pragma once
// Key paths of the fields of a segment's effect ramps, as the inspector
// binds them: "<effect>.ramp.<field>", the effect being "opacityEffect" or
// "volumeEffect" and the field one of inStartValue, inEndValue,
// outStartValue, outEndValue (numbers), inDuration, outDuration (seconds)
// and enabled. Effects hold their ramps outside the segment's keys, so the
// panel's array controllers reach them through these functions.
//
// Reading never changes a segment: a segment without an opacity effect has
// no such values (an error), an audio-visual segment without a volume effect
// answers the values its new volume effect would have. The first write
// makes the volume effect; a write to a missing opacity effect is refused.
// A write announces the effect's key on the segment at once, so every
// control bound to the ramp follows.
//
// Threads: main thread (the inspector's), like the segments' bindings.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

class QLXSHAREDEDITING_EXPORT EffectRampKeyPath
{
public:
    static bool handles(const QString &keyPath);
    // The segment key whose announcements change the field ("opacityEffect").
    static QString observedKeyPath(const QString &keyPath);
    static QVariant value(const plat::Observable &object, const QString &keyPath, plat::ErrorPtr *error);
    static bool setValue(plat::Observable &object, const QVariant &value, const QString &keyPath,
                         plat::ErrorPtr *error);
};
