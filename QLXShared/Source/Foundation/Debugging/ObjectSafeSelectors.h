#pragma once
// Calling a member function of a shared object now or after a delay, with
// the checks a call made at run time needs.
//
//   ObjectSafeSelectors::performSelectorSafelyAfterDelay(window, &EditorWindow::refreshPreview, 0.1);
//   ObjectSafeSelectors::performSelectorSafelyAfterDelay(controller, &Controller::select, 0.0, segment);
//
// The target must not be null and the method must not be a null member
// pointer: either raises plat::Exception named kInvalidParameterException
// with the reason "Invalid parameter not satisfying: target != nullptr" (or
// "method != nullptr"). Whatever the method returns is discarded by the
// delayed forms and handed back by performSelectorSafely.
//
// A delayed call keeps the target and copies of the arguments alive until
// it has run. It runs on the queue of the caller when that is the main
// queue or a serial queue, and on the main queue otherwise (a
// QCoreApplication must exist then), once the delay has passed (at the next
// turn of that queue for 0 or less). An exception it throws is caught and
// reported by the queue, which goes on with its next block.
//
// Threads: every function may be called from any thread.
#include "QLXSharedExport.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ObjectSafeSelectors {

// The name of the exception raised for a null target, method or call.
QLXSHARED_EXPORT extern const char *const kInvalidParameterException; // "InvalidParameter"

// Raises the invalid-parameter exception naming the condition.
[[noreturn]] QLXSHARED_EXPORT void raiseInvalidParameter(const char *condition);

// Runs the call on the caller's queue (see above) after the delay.
QLXSHARED_EXPORT void performInvocationAfterDelay(std::function<void()> invocation, double delaySeconds);
// Runs the call now.
QLXSHARED_EXPORT void performInvocation(const std::function<void()> &invocation);

namespace detail {

template <class Method> void checkCall(const void *target, const Method &method)
{
    if (!target)
        raiseInvalidParameter("target != nullptr");
    if constexpr (std::is_member_pointer_v<Method>) {
        if (method == nullptr)
            raiseInvalidParameter("method != nullptr");
    }
}

} // namespace detail

// Calls the method on the target now and returns its result.
template <class Target, class Method, class... Args>
decltype(auto) performSelectorSafely(const std::shared_ptr<Target> &target, Method method, Args &&...args)
{
    detail::checkCall(target.get(), method);
    return std::invoke(method, *target, std::forward<Args>(args)...);
}

// The call of the method on the target with copies of the arguments, as a
// block that keeps them alive; its result is discarded.
template <class Target, class Method, class... Args>
std::function<void()> invocationUsingSelector(std::shared_ptr<Target> target, Method method, Args... args)
{
    detail::checkCall(target.get(), method);
    return [target = std::move(target), method, arguments = std::make_tuple(std::move(args)...)]() {
        std::apply([&](const auto &...values) { std::invoke(method, *target, values...); }, arguments);
    };
}

// Calls the method on the target after the delay (see above).
template <class Target, class Method, class... Args>
void performSelectorSafelyAfterDelay(std::shared_ptr<Target> target, Method method, double delaySeconds, Args... args)
{
    performInvocationAfterDelay(invocationUsingSelector(std::move(target), method, std::move(args)...), delaySeconds);
}

} // namespace ObjectSafeSelectors
