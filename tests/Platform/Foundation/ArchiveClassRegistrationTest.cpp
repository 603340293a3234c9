// Registering archive classes as libraries load: one call per class, and a
// refused registration is told, not lost.
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace {

struct RegistrationTestItem : plat::Coding
{
    int number = 0;
    void encodeWithCoder(plat::KeyedArchiver &coder) const override { coder.encodeInt32(number, "number"); }
    bool initWithCoder(plat::KeyedUnarchiver &coder) override
    {
        number = coder.decodeInt32("number");
        return true;
    }
};

struct RegistrationTestOther : RegistrationTestItem
{};

QStringList gRegistrationTestMessages;

void collectRegistrationTestMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg)
        gRegistrationTestMessages << message;
}

TEST(ArchiveClassRegistrationTest, RegisteredClassesRoundTripAndClashesAreLogged)
{
    ASSERT_TRUE(plat::registerArchiveClassWhenLoaded<RegistrationTestItem>("RegistrationTestItem"));
    ASSERT_TRUE(plat::registerArchiveClassWhenLoaded<RegistrationTestOther>(
        "RegistrationTestOther", "RegistrationTestItem", [] { return std::make_shared<RegistrationTestOther>(); }));

    auto item = std::make_shared<RegistrationTestOther>();
    item->number = 7;
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(item, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    const auto read = plat::KeyedUnarchiver::unarchivedObjectOfClass<RegistrationTestItem>(data, &error);
    ASSERT_TRUE(read);
    EXPECT_TRUE(std::dynamic_pointer_cast<RegistrationTestOther>(read));
    EXPECT_EQ(read->number, 7);

    // Another type under a taken name is refused, and the refusal is logged.
    gRegistrationTestMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectRegistrationTestMessage);
    const bool clash = plat::registerArchiveClassWhenLoaded<RegistrationTestOther>("RegistrationTestItem");
    qInstallMessageHandler(previous);
    EXPECT_FALSE(clash);
    ASSERT_EQ(gRegistrationTestMessages.size(), 1);
    EXPECT_TRUE(
        gRegistrationTestMessages.front().startsWith("Cannot register the archive class RegistrationTestItem: "))
        << gRegistrationTestMessages.front().toStdString();
}

} // namespace
