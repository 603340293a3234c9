#pragma once
// Drives the animations of every layer on the main event loop: about sixty
// times a second while any layer holds an animation that has not ended, it
// lets each such layer announce starts and ends, drop finished animations
// and ask its host to draw it again. Internal to the layer library.
//
// Owned by the main thread.
#include "PlatformLayersExport.h"

#include <memory>
#include <vector>

class QTimer;

namespace plat {

class Layer;

class PLAT_LAYERS_EXPORT LayerAnimationClock
{
public:
    static constexpr int kTickIntervalMs = 16;

    static LayerAnimationClock &shared();

    // Starts ticking for the layer (no effect when it is already tracked).
    void track(const std::shared_ptr<Layer> &layer);
    // One tick now (the timer calls it; tests may too).
    void tick();
    bool isRunning() const;

private:
    LayerAnimationClock();

    std::vector<std::weak_ptr<Layer>> m_layers;
    QTimer *m_timer = nullptr;
};

} // namespace plat
