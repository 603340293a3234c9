#pragma once
// Archives written by hand for decoding tests: a KeyBag writes exactly the
// keys and values it is given, under its own class name; decoding it with
// the unarchiver's class substitution reads it as the class under test. So
// a test can leave keys out or put values of the wrong kind under them.
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

namespace keybag {

// Bags with different numbers get different class names, so one archive can
// stand for several classes (a rectangle and its parts).
template <int N> class KeyBag : public plat::Coding
{
public:
    static QString className() { return QStringLiteral("TestKeyBag%1").arg(N); }

    static std::shared_ptr<KeyBag> with(QVariantMap values)
    {
        registerOnce();
        auto bag = std::make_shared<KeyBag>();
        bag->values = std::move(values);
        return bag;
    }

    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        // Geometry goes in the text form the typed encoders write.
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            const QVariant &value = it.value();
            if (value.metaType() == QMetaType::fromType<QPointF>())
                coder.encodePoint(value.toPointF(), it.key());
            else if (value.metaType() == QMetaType::fromType<QSizeF>())
                coder.encodeSize(value.toSizeF(), it.key());
            else
                coder.encodeVariant(value, it.key());
        }
    }
    bool initWithCoder(plat::KeyedUnarchiver &) override { return false; }

    QVariantMap values;

private:
    static void registerOnce()
    {
        static const bool registered = plat::ArchiveClassRegistry::shared().registerClass<KeyBag>(className());
        (void)registered;
    }
};

// The bag's archive.
template <int N> QByteArray archiveOf(const std::shared_ptr<KeyBag<N>> &bag)
{
    plat::ErrorPtr error;
    QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(bag, &error);
    if (error)
        qFatal("cannot archive a key bag: %s", qPrintable(error->description()));
    return data;
}

// Decodes an archive whose bag classes stand for the named classes
// (substitutions: archived bag name -> class name).
template <class T>
std::shared_ptr<T> decodeAs(const QByteArray &data, const QList<std::pair<QString, QString>> &substitutions,
                            plat::ErrorPtr *error)
{
    plat::KeyedUnarchiver unarchiver(data);
    for (const auto &[bagName, className] : substitutions)
        unarchiver.setClass(className, bagName);
    return unarchiver.decodeTopLevelObjectOfClass<T>(plat::KeyedArchiver::kRootKey, error);
}

// Round trip through the archiver.
template <class T> std::shared_ptr<T> roundTrip(const std::shared_ptr<T> &object, plat::ErrorPtr *error = nullptr)
{
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(object, error);
    if (data.isEmpty())
        return nullptr;
    return plat::KeyedUnarchiver::unarchivedObjectOfClass<T>(data, error);
}

} // namespace keybag
