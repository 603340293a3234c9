#pragma once
// A fixture that gives each test logging on a fresh in-memory settings
// store with the registered defaults read in (both levels 2, no areas,
// logging off), and leaves nothing queued behind.
#include "QLXShared/Source/Logging/Defaults/QLXDefaultsFactory.h"
#include "QLXShared/Source/Logging/Logging.h"

#include <gtest/gtest.h>

namespace logtest {

class LoggingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Logging::setAutomaticallySynchronizeUserDefaults(false);
        Logging::defaultLogger()->pushPreferencesLoggingLevelsToLogger();
        Logging::setLoggingEnabled(false);
        Logging::setEnableClassAndMethodLogging(false);
    }

    void TearDown() override
    {
        Logging::setEnableClassAndMethodLogging(false);
        Logging::flush();
    }

    static QLXDefaultsPtr store() { return QLXDefaultsFactory::shared(); }
};

} // namespace logtest
