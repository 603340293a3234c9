#pragma once
// One message to a model object, held so that it can be answered by someone
// else: the selector's name (a getter "opacity", or a setter "setOpacity:"
// with one argument), the getter's return type as a type encoding ("d" double,
// "f" float, "i" int, "@" object, kMediaTimeTypeEncoding, ...), and the return
// value once answered.
//
// Messages reach a target through its key-value access (plat::Observable):
// a getter reads the key of its name, "setKey:" sets "key".
//
// Threads: not shared between threads; answered on the caller's thread.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

namespace plat {
class Observable;
}

class QLXSHAREDMODERN_EXPORT PropertyInvocation
{
public:
    // The type encodings of media times and time ranges.
    static const QByteArray kMediaTimeTypeEncoding; // "{?=qiIq}"
    static const QByteArray kMediaTimeRangeTypeEncoding; // "{?={?=qiIq}{?=qiIq}}"
    static const QByteArray kObjectTypeEncoding; // "@"

    PropertyInvocation(QString selectorName, QByteArray methodReturnType = kObjectTypeEncoding,
                       QVariantList arguments = {});

    // A getter of the key answering the given type.
    static PropertyInvocation getter(const QString &key, const QByteArray &returnType = kObjectTypeEncoding);
    // "setKey:" with the value as its argument (returns nothing, "v").
    static PropertyInvocation setter(const QString &key, const QVariant &value);

    const QString &selectorName() const { return m_selectorName; }
    const QByteArray &methodReturnType() const { return m_returnType; }
    const QVariantList &arguments() const { return m_arguments; }
    const QVariant &returnValue() const { return m_returnValue; }
    void setReturnValue(const QVariant &value) { m_returnValue = value; }

    // The key a setter selector sets ("setOpacity:" gives "opacity"); empty
    // for a getter.
    QString setterKey() const;
    // Sends the message to the target: a getter's answer becomes the return
    // value. False with *error when the target has no such key (or refuses
    // the value).
    bool invokeWithTarget(plat::Observable &target, plat::ErrorPtr *error = nullptr);

    // "<PropertyInvocation: selector>".
    QString description() const;

private:
    QString m_selectorName;
    QByteArray m_returnType;
    QVariantList m_arguments;
    QVariant m_returnValue;
};
