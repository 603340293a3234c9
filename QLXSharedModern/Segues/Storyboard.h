#pragma once
// Storyboards as code: a named set of scenes, each a factory of a controller
// under an identifier, one of them the initial scene. The application
// registers its storyboards at start-up; segues and embedding tabs load
// scenes from them by name.
//
// Loading from a storyboard that is not registered throws plat::Exception
// named kStoryboardNotFoundException; a scene identifier the storyboard does
// not have (or no initial scene) throws kSceneNotFoundException.
//
// Threads: the main thread (registration and loading, like all controller
// work).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ViewControllers/StoryboardScene.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QLXSHAREDMODERN_EXPORT Storyboard
{
public:
    using SceneFactory = std::function<std::shared_ptr<StoryboardScene>()>;

    static const QString kStoryboardNotFoundException; // "StoryboardNotFound"
    static const QString kSceneNotFoundException; // "SceneNotFound"

    Storyboard(QString name, QString initialSceneIdentifier, QHash<QString, SceneFactory> scenes);

    // Registers (or replaces) a storyboard under its name.
    static void registerStoryboard(const std::shared_ptr<Storyboard> &storyboard);
    static void unregisterStoryboard(const QString &name);
    // The registered storyboard; throws kStoryboardNotFoundException.
    static std::shared_ptr<Storyboard> storyboardWithName(const QString &name);

    const QString &name() const { return m_name; }
    // Throws kSceneNotFoundException.
    std::shared_ptr<StoryboardScene> instantiateInitialController() const;
    std::shared_ptr<StoryboardScene> instantiateControllerWithIdentifier(const QString &identifier) const;

private:
    QString m_name;
    QString m_initialSceneIdentifier;
    QHash<QString, SceneFactory> m_scenes;
};
