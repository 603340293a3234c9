#pragma once
// Objects with a JSON-ready form: keyframes and keyframe containers (the
// touch-gesture files) and colours. The form is a QJsonValue that
// QJsonDocument writes as it stands; each class reads it back with its own
// static objectFromQLXJSONRepresentation().
#include "QLXSharedModernExport.h"

#include <QtCore/QJsonValue>

class QLXSHAREDMODERN_EXPORT QLXJSONSerialization
{
public:
    virtual ~QLXJSONSerialization();

    virtual QJsonValue qlxJSONRepresentation() const = 0;
};
