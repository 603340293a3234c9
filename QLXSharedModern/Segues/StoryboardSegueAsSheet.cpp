#include "QLXSharedModern/Segues/StoryboardSegueAsSheet.h"

#include "QLXSharedModern/ViewControllers/ViewController.h"

StoryboardSegueAsSheet::~StoryboardSegueAsSheet() = default;

void StoryboardSegueAsSheet::perform() { sourceController()->presentViewControllerAsSheet(requireDestination()); }
