#pragma once
// A placeholder scene that names a scene of another storyboard: the segues
// of this folder replace it by the controller it names. It is never shown.
//
// Threads: the main thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ViewControllers/ViewController.h"

#include <QtCore/QString>

class QLXSHAREDMODERN_EXPORT StoryboardLink : public ViewController
{
public:
    StoryboardLink();
    StoryboardLink(QString storyboardName, QString sceneIdentifier);
    ~StoryboardLink() override;

    QString sceneClassName() const override;

    const QString &storyboardName() const { return m_storyboardName; }
    void setStoryboardName(const QString &name) { m_storyboardName = name; }
    // Null (QString()) for the storyboard's initial controller.
    const QString &sceneIdentifier() const { return m_sceneIdentifier; }
    void setSceneIdentifier(const QString &identifier) { m_sceneIdentifier = identifier; }

private:
    QString m_storyboardName;
    QString m_sceneIdentifier;
};
