#pragma once
// A controller (a tab's content) that embeds a scene of another storyboard:
// when its view loads, the child controller is loaded, kept, and its view
// added filling the tab's width, flush with the top and at least 8 points
// above the bottom. The represented object is handed on to the child.
//
// A scene that is not a view controller is logged as a warning and the tab
// stays empty. A missing storyboard or identifier throws while the view loads.
//
// Threads: the main thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ViewControllers/ViewController.h"

#include <QtCore/QString>

class QLXSHAREDMODERN_EXPORT TabInStoryboard : public ViewController
{
public:
    TabInStoryboard();
    TabInStoryboard(QString storyboardName, QString sceneIdentifier);
    ~TabInStoryboard() override;

    QString sceneClassName() const override;
    void viewDidLoad() override;
    void setRepresentedObject(const QVariant &object) override;

    const QString &storyboardName() const { return m_storyboardName; }
    void setStoryboardName(const QString &name) { m_storyboardName = name; }
    const QString &sceneIdentifier() const { return m_sceneIdentifier; }
    void setSceneIdentifier(const QString &identifier) { m_sceneIdentifier = identifier; }
    // The embedded controller; null until loaded.
    const std::shared_ptr<ViewController> &child() const { return m_child; }

private:
    QString m_storyboardName;
    QString m_sceneIdentifier;
    std::shared_ptr<ViewController> m_child;
};
