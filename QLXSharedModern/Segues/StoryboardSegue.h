#pragma once
// A transition from a source controller to a destination: made with an
// identifier, the source and the destination, then prepared (whoever
// performs it may set it up first: prepareAndPerform() runs a preparation
// step) and performed.
//
// Threads: the main thread; lives while it is prepared and performed.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ViewControllers/StoryboardScene.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class ViewController;

class QLXSHAREDMODERN_EXPORT StoryboardSegue
{
public:
    StoryboardSegue(QString identifier, std::shared_ptr<ViewController> source,
                    std::shared_ptr<StoryboardScene> destination);
    virtual ~StoryboardSegue();
    StoryboardSegue(const StoryboardSegue &) = delete;
    StoryboardSegue &operator=(const StoryboardSegue &) = delete;

    const QString &identifier() const { return m_identifier; }
    const std::shared_ptr<ViewController> &sourceController() const { return m_source; }
    const std::shared_ptr<StoryboardScene> &destinationController() const { return m_destination; }
    // The destination as a view controller; null when it is another kind of scene.
    std::shared_ptr<ViewController> destinationViewController() const;

    virtual void perform() = 0;

    // Runs the preparation (when given) with the segue, then performs it.
    void prepareAndPerform(const std::function<void(StoryboardSegue &segue)> &prepare);

protected:
    void setDestinationController(std::shared_ptr<StoryboardScene> destination)
    {
        m_destination = std::move(destination);
    }

private:
    QString m_identifier;
    std::shared_ptr<ViewController> m_source;
    std::shared_ptr<StoryboardScene> m_destination;
};
