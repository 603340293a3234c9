#pragma once
// One rebuild of a project scene's sound, run on the scene's audio queue:
// the converter's new composition and mix, a new player item made on the
// main queue, and the item swapped into the scene's clock at the time (and
// rate) the clock had just before.
//
// Threads: main() runs on the audio queue and never waits for the main
// thread without looking at its cancel flag every 250 ms (the scene's
// tear-down cancels it on the main thread and waits for the queue).
#include "QLXSharedEditingExport.h"

#include "Platform/Media/AudioMix.h"

#include <QtCore/QString>

#include <atomic>
#include <memory>

class OSGProjectScene;

namespace AudioMixDebugging {
// " - Param %d: %@\r\n" per input parameter, numbered from 1.
QLXSHAREDEDITING_EXPORT void dumpMixToString(const plat::AudioMix &mix, QString &text);
} // namespace AudioMixDebugging

class QLXSHAREDEDITING_EXPORT AudioReconstructionOperation
{
public:
    static constexpr int kMediaGroupWaitSeconds = 5;
    static constexpr int kItemWaitMilliseconds = 5000;

    static std::shared_ptr<AudioReconstructionOperation> reconstructionWith(
        const std::shared_ptr<OSGProjectScene> &scene);
    explicit AudioReconstructionOperation(const std::shared_ptr<OSGProjectScene> &scene);

    // One rebuild; true when the new item was handed to the main queue.
    bool main();
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    std::shared_ptr<OSGProjectScene> scene() const { return m_scene; }
    void setScene(const std::shared_ptr<OSGProjectScene> &scene) { m_scene = scene; }

private:
    std::shared_ptr<OSGProjectScene> m_scene;
    std::atomic<bool> m_cancelled {false};
};
