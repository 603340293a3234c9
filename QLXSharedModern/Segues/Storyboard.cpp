#include "QLXSharedModern/Segues/Storyboard.h"

#include "Platform/Foundation/Exception.h"

const QString Storyboard::kStoryboardNotFoundException = QStringLiteral("StoryboardNotFound");
const QString Storyboard::kSceneNotFoundException = QStringLiteral("SceneNotFound");

namespace {

// Main thread only.
QHash<QString, std::shared_ptr<Storyboard>> &registry()
{
    static QHash<QString, std::shared_ptr<Storyboard>> storyboards;
    return storyboards;
}

} // namespace

Storyboard::Storyboard(QString name, QString initialSceneIdentifier, QHash<QString, SceneFactory> scenes)
    : m_name(std::move(name))
    , m_initialSceneIdentifier(std::move(initialSceneIdentifier))
    , m_scenes(std::move(scenes))
{}

void Storyboard::registerStoryboard(const std::shared_ptr<Storyboard> &storyboard)
{
    if (storyboard)
        registry().insert(storyboard->name(), storyboard);
}

void Storyboard::unregisterStoryboard(const QString &name) { registry().remove(name); }

std::shared_ptr<Storyboard> Storyboard::storyboardWithName(const QString &name)
{
    const std::shared_ptr<Storyboard> storyboard = registry().value(name);
    if (!storyboard)
        plat::Exception::raise(kStoryboardNotFoundException, "No storyboard named %@ is registered", name);
    return storyboard;
}

std::shared_ptr<StoryboardScene> Storyboard::instantiateInitialController() const
{
    if (m_initialSceneIdentifier.isEmpty())
        plat::Exception::raise(kSceneNotFoundException, "Storyboard (%@) has no initial controller", m_name);
    return instantiateControllerWithIdentifier(m_initialSceneIdentifier);
}

std::shared_ptr<StoryboardScene> Storyboard::instantiateControllerWithIdentifier(const QString &identifier) const
{
    const auto found = m_scenes.constFind(identifier);
    if (found == m_scenes.constEnd() || !found.value())
        plat::Exception::raise(kSceneNotFoundException,
                               "Storyboard (%@) doesn't contain a controller with identifier '%@'", m_name, identifier);
    return found.value()();
}
