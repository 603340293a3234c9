#include "QLXSharedModern/Segues/StoryboardSegue.h"

#include "QLXSharedModern/ViewControllers/ViewController.h"

StoryboardSegue::StoryboardSegue(QString identifier, std::shared_ptr<ViewController> source,
                                 std::shared_ptr<StoryboardScene> destination)
    : m_identifier(std::move(identifier))
    , m_source(std::move(source))
    , m_destination(std::move(destination))
{}

StoryboardSegue::~StoryboardSegue() = default;

std::shared_ptr<ViewController> StoryboardSegue::destinationViewController() const
{
    return std::dynamic_pointer_cast<ViewController>(m_destination);
}

void StoryboardSegue::prepareAndPerform(const std::function<void(StoryboardSegue &segue)> &prepare)
{
    if (prepare)
        prepare(*this);
    perform();
}
