// Secrets in a real Secret Service (gnome-keyring-daemon on the test bus),
// and the error when none answers.
#include "tests/Platform/Security/TestKeyring.h"
#include "tests/support/VkTest.h"

#include "Platform/Security/SecretStore.h"

#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <cstdlib>

using plat::SecretStore;

TEST(SecretStoreTest, StoresFindsListsInOrderAndRemoves)
{
    VK_REQUIRE_SESSION_BUS();
    vktest::TestKeyring keyring;
    ASSERT_TRUE(keyring.isRunning());
    const QString service = QUuid::createUuid().toString();
    const QString group = QStringLiteral("Vortiq Test");
    plat::ErrorPtr error;
    ASSERT_TRUE(SecretStore::store({service, QStringLiteral("b-second"), group}, "two", QStringLiteral("x"), &error))
        << (error ? error->description().toStdString() : "");
    ASSERT_TRUE(SecretStore::store({service, QStringLiteral("a-first"), group}, "one", QStringLiteral("x"), &error));
    // Replacing keeps the item's place.
    ASSERT_TRUE(SecretStore::store({service, QStringLiteral("b-second"), group}, "two again", QStringLiteral("x")));
    EXPECT_EQ(SecretStore::lookup({service, QStringLiteral("b-second"), group}).value_or("?"), QByteArray("two again"));
    EXPECT_FALSE(SecretStore::lookup({service, QStringLiteral("missing"), group}, &error).has_value());

    const auto items = SecretStore::items(group, service);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ((*items)[0].key.account, QStringLiteral("b-second"));
    EXPECT_EQ((*items)[0].secret, QByteArray("two again"));
    EXPECT_EQ((*items)[1].key.account, QStringLiteral("a-first"));

    EXPECT_TRUE(SecretStore::remove({service, QStringLiteral("b-second"), group}));
    EXPECT_TRUE(SecretStore::remove({service, QStringLiteral("b-second"), group})); // already gone
    EXPECT_EQ(SecretStore::items(group, service)->size(), 1);
}

TEST(SecretStoreTest, FailsWithAnErrorWhenNoSecretServiceAnswers)
{
    // A bus that does not exist: nothing can answer, and nothing is written elsewhere.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vk-no-bus");
    plat::ErrorPtr error;
    EXPECT_FALSE(SecretStore::store({QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("g")}, "token",
                                    QStringLiteral("x"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::kSecretServiceUnavailableError);
    error = nullptr;
    EXPECT_FALSE(
        SecretStore::lookup({QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("g")}, &error).has_value());
    EXPECT_TRUE(error);
    EXPECT_FALSE(SecretStore::items(QStringLiteral("g")).has_value());
}
