#include "QLXShared/Source/Foundation/Debugging/ObjectSwizzling.h"

namespace ObjectSwizzling {

namespace {

std::shared_ptr<QLXMethodDetail> swap(std::shared_ptr<QLXMethodDetail> first,
                                      const std::shared_ptr<QLXMethodDetail> &second)
{
    first->swizzleWith(second);
    return first;
}

} // namespace

std::shared_ptr<QLXMethodDetail> swizzleMethod(const QString &clazz, const QString &method, const QString &withMethod)
{
    return swap(QLXMethodDetail::methodOnInstance(clazz, method), QLXMethodDetail::methodOnInstance(clazz, withMethod));
}

std::shared_ptr<QLXMethodDetail> swizzleClassMethod(const QString &clazz, const QString &method,
                                                    const QString &withClassMethod, const QString &onClass)
{
    return swap(QLXMethodDetail::methodOnClass(clazz, method),
                QLXMethodDetail::methodOnClass(onClass, withClassMethod));
}

std::shared_ptr<QLXMethodDetail> swizzleClassMethod(const QString &clazz, const QString &method,
                                                    const QString &withClassMethod)
{
    return swizzleClassMethod(clazz, method, withClassMethod, clazz);
}

std::shared_ptr<QLXMethodDetail> swizzleClassMethodWithInstanceMethod(const QString &clazz, const QString &method,
                                                                      const QString &withInstanceMethod,
                                                                      const QString &onClass)
{
    return swap(QLXMethodDetail::methodOnClass(clazz, method),
                QLXMethodDetail::methodOnInstance(onClass, withInstanceMethod));
}

std::shared_ptr<QLXMethodDetail> swizzleInstanceMethodWithClassMethod(const QString &clazz, const QString &method,
                                                                      const QString &withClassMethod,
                                                                      const QString &onClass)
{
    return swap(QLXMethodDetail::methodOnInstance(clazz, method),
                QLXMethodDetail::methodOnClass(onClass, withClassMethod));
}

std::shared_ptr<QLXMethodDetail> swizzleClassMethodReplaceWith(const QString &clazz, const QString &method,
                                                               const std::shared_ptr<QLXMethodDetail> &replacement)
{
    return swap(QLXMethodDetail::methodOnClass(clazz, method), replacement);
}

} // namespace ObjectSwizzling
