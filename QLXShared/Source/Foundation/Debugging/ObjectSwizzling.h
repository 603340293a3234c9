#pragma once
// Exchanging the implementations of two methods of the method table
// (QLXMethodTable). Each function returns the detail of the first method,
// after its implementation has been swapped with the second's; errors are
// the named exceptions of QLXMethodDetail ("UnknownMethod",
// "SignatureMismatch").
//
// Meant for start-up, before other threads call the methods involved.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Foundation/Debugging/QLXMethodDetail.h"

#include <QtCore/QString>

#include <memory>

namespace ObjectSwizzling {

// Two instance methods of the class.
QLXSHARED_EXPORT std::shared_ptr<QLXMethodDetail> swizzleMethod(const QString &clazz, const QString &method,
                                                                const QString &withMethod);
// A class method of the class with a class method of another class.
QLXSHARED_EXPORT std::shared_ptr<QLXMethodDetail> swizzleClassMethod(const QString &clazz, const QString &method,
                                                                     const QString &withClassMethod,
                                                                     const QString &onClass);
// Two class methods of the class.
QLXSHARED_EXPORT std::shared_ptr<QLXMethodDetail> swizzleClassMethod(const QString &clazz, const QString &method,
                                                                     const QString &withClassMethod);
// A class method of the class with an instance method of another class.
QLXSHARED_EXPORT std::shared_ptr<QLXMethodDetail> swizzleClassMethodWithInstanceMethod(
    const QString &clazz, const QString &method, const QString &withInstanceMethod, const QString &onClass);
// An instance method of the class with a class method of another class.
QLXSHARED_EXPORT std::shared_ptr<QLXMethodDetail> swizzleInstanceMethodWithClassMethod(const QString &clazz,
                                                                                       const QString &method,
                                                                                       const QString &withClassMethod,
                                                                                       const QString &onClass);
// A class method of the class with the given method.
QLXSHARED_EXPORT std::shared_ptr<QLXMethodDetail> swizzleClassMethodReplaceWith(
    const QString &clazz, const QString &method, const std::shared_ptr<QLXMethodDetail> &replacement);

} // namespace ObjectSwizzling
