#include "QLXSharedModern/Segues/StoryboardSegueAsPopover.h"

#include <QtWidgets/QWidget>

StoryboardSegueAsPopover::StoryboardSegueAsPopover(QString identifier, std::shared_ptr<ViewController> source,
                                                   const std::shared_ptr<StoryboardLink> &destination)
    : StoryboardSegueAsModal(std::move(identifier), std::move(source), destination)
{
    m_preferredEdge = ViewController::kMinYEdge;
    m_behavior = ViewController::kTransient;
}

StoryboardSegueAsPopover::~StoryboardSegueAsPopover() = default;

void StoryboardSegueAsPopover::perform()
{
    const std::shared_ptr<ViewController> destination = requireDestination();
    const auto edge = m_preferredEdge <= ViewController::kMaxYEdge ? ViewController::RectEdge(m_preferredEdge)
                                                                   : ViewController::kMinYEdge;
    const auto behavior = m_behavior >= ViewController::kApplicationDefined
                                  && m_behavior <= ViewController::kSemitransient
                              ? ViewController::PopoverBehavior(m_behavior)
                              : ViewController::kTransient;
    sourceController()->presentViewControllerAsPopover(destination, m_positioningRect, m_positioningView.data(), edge,
                                                       behavior);
}
