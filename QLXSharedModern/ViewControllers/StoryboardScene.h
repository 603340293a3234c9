#pragma once
// What a storyboard makes: a view controller, or another kind of
// controller (a window controller). The storyboard and segue code asks only
// for the class name, to say what it got when it expected something else.
//
// Threads: the main thread, like every controller.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>

class QLXSHAREDMODERN_EXPORT StoryboardScene
{
public:
    virtual ~StoryboardScene();
    virtual QString sceneClassName() const = 0;
};
