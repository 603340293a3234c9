#include "Platform/Layers/LayerAnimationClock.h"

#include "Platform/Layers/Layer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

namespace plat {

LayerAnimationClock &LayerAnimationClock::shared()
{
    static LayerAnimationClock clock;
    return clock;
}

LayerAnimationClock::LayerAnimationClock() = default;

void LayerAnimationClock::track(const std::shared_ptr<Layer> &layer)
{
    if (layer->m_inAnimationClock)
        return;
    layer->m_inAnimationClock = true;
    m_layers.push_back(layer);
    if (!m_timer && QCoreApplication::instance()) {
        m_timer = new QTimer(QCoreApplication::instance());
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(kTickIntervalMs);
        QObject::connect(m_timer, &QTimer::timeout, [this] { tick(); });
    }
    if (m_timer && !m_timer->isActive())
        m_timer->start();
}

void LayerAnimationClock::tick()
{
    const double now = Layer::currentMediaTime();
    // Callbacks may add layers: walk a copy and keep what is added meanwhile.
    std::vector<std::weak_ptr<Layer>> layers;
    layers.swap(m_layers);
    std::vector<std::weak_ptr<Layer>> keep;
    for (const std::weak_ptr<Layer> &weak : layers) {
        std::shared_ptr<Layer> layer = weak.lock();
        if (!layer)
            continue;
        layer->m_inAnimationClock = false;
        if (layer->tickAnimations(now) && !layer->m_inAnimationClock) {
            layer->m_inAnimationClock = true;
            keep.push_back(layer);
        }
    }
    m_layers.insert(m_layers.end(), keep.begin(), keep.end());
    if (m_layers.empty() && m_timer)
        m_timer->stop();
}

bool LayerAnimationClock::isRunning() const { return m_timer && m_timer->isActive(); }

} // namespace plat
