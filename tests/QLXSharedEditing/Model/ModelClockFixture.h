#pragma once
// A fixture for model tests: redraws and the model's delayed work (such as
// the selection change) run on a manual clock the test advances (the layers'
// animations too, when the test asks), and the default redraw queue is
// emptied before and after each test.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "Platform/Layers/LayerMediaClock.h"

#include <gtest/gtest.h>

#include <memory>

class ManualModelClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RedrawQueue::defaultRedrawQueue()->drainAllPendingOperationsAndRemoveAllObservers();
        RedrawQueue::defaultRedrawQueue()->setScheduler(clock);
        GroupSegment::setModelScheduler(clock);
    }
    void TearDown() override
    {
        plat::setLayerMediaTimeSource({});
        GroupSegment::setModelScheduler(nullptr);
        RedrawQueue::defaultRedrawQueue()->drainAllPendingOperationsAndRemoveAllObservers();
    }
    // The layers' animations follow the manual clock too (until the test ends).
    void animateLayersOnTheClock()
    {
        plat::setLayerMediaTimeSource([clock = clock] { return clock->now(); });
    }

    std::shared_ptr<ManualRedrawScheduler> clock = std::make_shared<ManualRedrawScheduler>();
};
