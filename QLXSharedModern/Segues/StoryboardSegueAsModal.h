#pragma once
// A segue to a scene of another storyboard: the destination it is made with
// is a StoryboardLink, replaced at once by the controller the link names;
// performing it presents that controller as a modal window of the source.
//
// A storyboard or identifier that does not exist throws (see Storyboard.h)
// while the segue is made; performing towards a scene that is not a view
// controller throws plat::Exception named kInvalidDestinationException.
//
// Threads: the main thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Segues/StoryboardSegue.h"

#include <memory>

class StoryboardLink;

class QLXSHAREDMODERN_EXPORT StoryboardSegueAsModal : public StoryboardSegue
{
public:
    static const QString kInvalidDestinationException; // "InvalidDestination"

    StoryboardSegueAsModal(QString identifier, std::shared_ptr<ViewController> source,
                           const std::shared_ptr<StoryboardLink> &destination);
    ~StoryboardSegueAsModal() override;

    // The controller of the named storyboard with the identifier, or its
    // initial controller for a null identifier.
    static std::shared_ptr<StoryboardScene> loadViewControllerFromStoryboard(const QString &storyboardName,
                                                                             const QString &identifier);
    // The controller the link names; null for a null link.
    static std::shared_ptr<StoryboardScene> theViewController(const std::shared_ptr<StoryboardLink> &link);

    void perform() override;

protected:
    // The destination as a view controller; throws kInvalidDestinationException.
    std::shared_ptr<ViewController> requireDestination() const;
};
