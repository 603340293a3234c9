#include "Platform/Foundation/VariantNumber.h"

#include <QtCore/QMetaType>

namespace plat {

bool metaTypeIsInteger(int metaTypeId)
{
    switch (metaTypeId) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

bool metaTypeIsNumber(int metaTypeId)
{
    switch (metaTypeId) {
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: return true;
    default: return metaTypeIsInteger(metaTypeId);
    }
}

bool variantIsNumber(const QVariant &value) { return metaTypeIsNumber(value.metaType().id()); }

} // namespace plat
