#pragma once
// An animation of one layer property, addressed by key path ("opacity",
// "position.x", "bounds.size", "transform.scale", "transform.rotation.z",
// "strokeEnd", …; see Layer::valueForKeyPath for the names).
//
// Main thread only.
#include "PlatformLayersExport.h"
#include "Platform/Layers/Animation.h"

#include <QtCore/QStringList>

namespace plat {

class PLAT_LAYERS_EXPORT PropertyAnimation : public Animation
{
public:
    const QString &keyPath() const { return m_keyPath; }
    void setKeyPath(const QString &keyPath) { m_keyPath = keyPath; }

    QStringList animatedKeyPaths() const override { return {m_keyPath}; }

protected:
    PropertyAnimation() = default;
    explicit PropertyAnimation(QString keyPath)
        : m_keyPath(std::move(keyPath))
    {}

private:
    QString m_keyPath;
};

} // namespace plat
