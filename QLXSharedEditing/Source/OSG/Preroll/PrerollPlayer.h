#pragma once
// What a preroll needs of a media player: its readiness, its rate, its error,
// a preroll with one completion, and the cancelling of pending prerolls. The
// platform's media player and the scene's audio player implement it.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Categories/PlayerAdditions.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QString>

#include <functional>

class QLXSHAREDEDITING_EXPORT PrerollPlayer
{
public:
    using PrerollCompletion = std::function<void(bool finished)>;

    virtual ~PrerollPlayer();

    // PlayerAdditions::kPlayerStatus... values.
    virtual std::int64_t status() const = 0;
    virtual float rate() const = 0;
    virtual plat::ErrorPtr error() const = 0;
    // Buffers media for playback at the rate; calls the completion exactly
    // once, from any thread, with whether buffering finished (false when the
    // preroll was cancelled or failed).
    virtual void prerollAtRate(float rate, PrerollCompletion completion) = 0;
    // Ends pending prerolls; each reports not finished.
    virtual void cancelPendingPrerolls() = 0;
    // Calls `changed` (from any thread, without the player's locks held)
    // after the status or the rate changed, until the token ends. A player
    // that cannot announce them returns an empty token: its status and rate
    // are then looked at again now and then.
    virtual plat::ObservationToken observeStatusAndRate(std::function<void()> changed) = 0;
    // For logs.
    virtual QString description() const = 0;
};
