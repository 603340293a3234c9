#pragma once
// A fixture that gives each test a private data folder ($XDG_DATA_HOME) and
// a fresh gesture loader, restoring both afterwards.
#include "QLXSharedEditing/Source/Gestures/GestureLoader.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

class GestureDataFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        GestureLoader::resetCustomLocationsAndClearOutSingleton();
    }
    void TearDown() override
    {
        GestureLoader::resetCustomLocationsAndClearOutSingleton();
        qputenv("XDG_DATA_HOME", m_oldData);
    }

    QTemporaryDir m_data;
    QByteArray m_oldData;
};
