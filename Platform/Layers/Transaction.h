#pragma once
// Groups layer changes and sets how they animate.
//
// Every change of a layer property runs inside a transaction. Without an
// explicit begin() an implicit transaction is opened by the first change and
// committed on the next turn of the main event loop. Explicit transactions
// nest: begin() … commit() pairs; each setting (duration, timing function,
// disabled actions) is looked up from the innermost transaction that set it,
// else its default (0.25 s, the "default" curve, actions enabled).
//
// The completion block of a transaction runs on the main event loop once the
// transaction is committed and every animation added while it (or a
// transaction nested in it) was open has ended or been removed; with no
// animations it runs on the next turn after the commit.
//
// flush() commits the implicit transaction at once when no explicit one is
// open. commit() without a matching begin() is ignored with a warning.
//
// A duration of 0 makes the changes of the transaction happen at once
// (actions without a duration of their own take the transaction's).
//
// Threads: main thread only (like every layer); every call on another
// thread throws the exception of LayerThreadCheck.h.
#include "PlatformLayersExport.h"
#include "Platform/Layers/TimingFunction.h"

#include <functional>
#include <memory>
#include <optional>

namespace plat {

class PLAT_LAYERS_EXPORT Transaction
{
public:
    static constexpr double kDefaultAnimationDurationSeconds = 0.25;

    static void begin();
    static void commit();
    static void flush();

    static double animationDuration();
    static void setAnimationDuration(double seconds);
    static TimingFunction animationTimingFunction();
    static void setAnimationTimingFunction(std::optional<TimingFunction> function);
    static bool disableActions();
    static void setDisableActions(bool disable);
    static std::function<void()> completionBlock();
    static void setCompletionBlock(std::function<void()> block);

    // Number of explicit transactions open.
    static int explicitDepth();

    // For layers: makes sure a transaction is open (an implicit one when
    // none is) and returns a token that keeps its completion block waiting;
    // an animation holds it until it is removed.
    static std::shared_ptr<void> completionTokenForAnimation();
    // For layers: opens the implicit transaction when none is open.
    static void ensureOpen();
};

} // namespace plat
