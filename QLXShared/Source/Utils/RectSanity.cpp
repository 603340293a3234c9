#include "QLXShared/Source/Utils/RectSanity.h"

#include "Platform/Foundation/UserDefaults.h"

namespace RectSanity {

namespace {

QString xKey(const QString &key) { return key + QStringLiteral(".x"); }
QString yKey(const QString &key) { return key + QStringLiteral(".y"); }
QString widthKey(const QString &key) { return key + QStringLiteral(".width"); }
QString heightKey(const QString &key) { return key + QStringLiteral(".height"); }

} // namespace

void setRect(plat::UserDefaults &defaults, QRectF rect, const QString &key)
{
    defaults.setFloat(float(rect.x()), xKey(key));
    defaults.setFloat(float(rect.y()), yKey(key));
    defaults.setFloat(float(rect.width()), widthKey(key));
    defaults.setFloat(float(rect.height()), heightKey(key));
}

QRectF rectForKey(const plat::UserDefaults &defaults, const QString &key)
{
    return QRectF(defaults.floatForKey(xKey(key)), defaults.floatForKey(yKey(key)), defaults.floatForKey(widthKey(key)),
                  defaults.floatForKey(heightKey(key)));
}

void setRect(QVariantMap &dictionary, QRectF rect, const QString &key)
{
    dictionary.insert(xKey(key), QVariant(float(rect.x())));
    dictionary.insert(yKey(key), QVariant(float(rect.y())));
    dictionary.insert(widthKey(key), QVariant(float(rect.width())));
    dictionary.insert(heightKey(key), QVariant(float(rect.height())));
}

} // namespace RectSanity
