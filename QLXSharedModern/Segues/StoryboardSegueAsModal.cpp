#include "QLXSharedModern/Segues/StoryboardSegueAsModal.h"

#include "QLXSharedModern/Segues/Storyboard.h"
#include "QLXSharedModern/Segues/StoryboardLink.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Foundation/Exception.h"

const QString StoryboardSegueAsModal::kInvalidDestinationException = QStringLiteral("InvalidDestination");

StoryboardSegueAsModal::StoryboardSegueAsModal(QString identifier, std::shared_ptr<ViewController> source,
                                               const std::shared_ptr<StoryboardLink> &destination)
    : StoryboardSegue(std::move(identifier), std::move(source), theViewController(destination))
{}

StoryboardSegueAsModal::~StoryboardSegueAsModal() = default;

std::shared_ptr<StoryboardScene> StoryboardSegueAsModal::loadViewControllerFromStoryboard(const QString &storyboardName,
                                                                                          const QString &identifier)
{
    const std::shared_ptr<Storyboard> storyboard = Storyboard::storyboardWithName(storyboardName);
    if (identifier.isNull())
        return storyboard->instantiateInitialController();
    return storyboard->instantiateControllerWithIdentifier(identifier);
}

std::shared_ptr<StoryboardScene> StoryboardSegueAsModal::theViewController(const std::shared_ptr<StoryboardLink> &link)
{
    if (!link)
        return nullptr;
    return loadViewControllerFromStoryboard(link->storyboardName(), link->sceneIdentifier());
}

std::shared_ptr<ViewController> StoryboardSegueAsModal::requireDestination() const
{
    const std::shared_ptr<ViewController> destination = destinationViewController();
    if (!destination || !sourceController())
        plat::Exception::raise(kInvalidDestinationException, "Segue '%@' cannot present %@ from %@", identifier(),
                               destinationController() ? destinationController()->sceneClassName()
                                                       : QStringLiteral("nothing"),
                               sourceController());
    return destination;
}

void StoryboardSegueAsModal::perform() { sourceController()->presentViewControllerAsModalWindow(requireDestination()); }
