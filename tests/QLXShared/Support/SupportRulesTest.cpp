#include "QLXShared/Source/Support/Support.h"
#include "QLXShared/Source/Support/SupportDataFetcher.h"
#include "QLXShared/Source/Support/SupportPropertyListReader.h"
#include "QLXShared/Source/Support/SupportWebSite.h"

#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

const QString kHost = QStringLiteral("www.vortiq-kelvane.example");

TEST(SupportWebSite, TheHostIsASettingWithTheSitesHostAsDefault)
{
    plat::UserDefaults settings(QStringLiteral("SupportWebSiteTest"), plat::UserDefaults::Storage::InMemory);
    EXPECT_EQ(SupportWebSite::host(settings), kHost);
    settings.setObject(QStringLiteral("support.example.org"), SupportWebSite::kHostKey);
    EXPECT_EQ(SupportWebSite::host(settings), QStringLiteral("support.example.org"));
    EXPECT_EQ(SupportWebSite::supportDataURL(kHost),
              QUrl(QStringLiteral("https://www.vortiq-kelvane.example/store/support.info.plist")));
}

TEST(SupportWebSite, OnlyPlainHostNamesAreHosts)
{
    const struct
    {
        const char *host;
        bool valid;
    } cases[] = {
        {"www.vortiq-kelvane.example", true},
        {"support.example.org.", true},
        {"127.0.0.1", true},
        {"[::1]", true},
        {"", false},
        {"evil.example/path", false},
        {"user@evil.example", false},
        {"evil.example:8443", false},
        {"evil.example?x=1", false},
        {"evil.example#top", false},
        {"-bad.example", false},
        {"with space.example", false},
        {"https://www.vortiq-kelvane.example", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(SupportWebSite::isValidHost(QString::fromUtf8(c.host)), c.valid);
        EXPECT_EQ(SupportWebSite::supportDataURL(QString::fromUtf8(c.host)).isEmpty(), !c.valid);
    }
}

// The fallback page comes from the network: only an https page on the
// maker's host is opened.
TEST(SupportWebSite, FallbackPagesMustBeHttpsOnTheMakersHost)
{
    const struct
    {
        const char *url;
        bool allowed;
    } cases[] = {
        {"https://www.vortiq-kelvane.example/support", true},
        {"https://WWW.Vortiq-Kelvane.example/support?topic=recording#form", true},
        {"https://www.vortiq-kelvane.example:443/support", true},
        {"http://www.vortiq-kelvane.example/support", false},
        {"https://evil.example/support", false},
        {"https://www.vortiq-kelvane.example.evil.example/support", false},
        {"https://evil.example/www.vortiq-kelvane.example", false},
        {"https://user:secret@www.vortiq-kelvane.example/support", false},
        {"https://www.vortiq-kelvane.example@evil.example/support", false},
        {"https://www.vortiq-kelvane.example:8443/support", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:help@vortiq-kelvane.example", false},
        {"//www.vortiq-kelvane.example/support", false},
        {"/support", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(SupportWebSite::isAllowedFallbackURL(QUrl(QString::fromUtf8(c.url), QUrl::StrictMode), kHost),
                  c.allowed);
    }
    EXPECT_FALSE(SupportWebSite::isAllowedFallbackURL(QUrl(QStringLiteral("https://evil.example/")),
                                                      QStringLiteral("evil.example/x")))
        << "an invalid host setting allows nothing";
}

TEST(SupportSummary, KeepsTheLinesOfTheListedKeys)
{
    const QString report = QStringLiteral("Hardware:\n"
                                          "\n"
                                          "    Hardware Overview:\n"
                                          "\n"
                                          "      Model Name: Workstation\n"
                                          "      Model Identifier: WS1,1\n"
                                          "      Memory: 32 GB\n"
                                          "      Memory Slots: 4\n"
                                          "      Model Name Memory: both\n"
                                          "\tMemory:no space after the colon\n"
                                          "  Memory: 16 GB trailing  \n"
                                          "Memory: last line without newline");
    const QVariantMap data {
        {Support::kSystemProfilerKeysKey, QVariantList {QStringLiteral("Model Name"), QStringLiteral("Memory")}}};
    EXPECT_EQ(Support::extractSummaryFrom(report, data), QStringLiteral("Model Name: Workstation\n"
                                                                        "Memory: 32 GB\n"
                                                                        "Model Name Memory: both\n"
                                                                        "Memory: 16 GB trailing  \n"
                                                                        "Memory: last line without newline\n"));

    const QVariantMap twoKeysOnOneLine {
        {Support::kSystemProfilerKeysKey, QVariantList {QStringLiteral("A"), QStringLiteral("B")}}};
    EXPECT_EQ(Support::extractSummaryFrom(QStringLiteral("x A: 1 B: 2\nC: 3"), twoKeysOnOneLine),
              QStringLiteral("x A: 1 B: 2\nx A: 1 B: 2\n"))
        << "a line with two keys is kept twice";
    EXPECT_EQ(Support::extractSummaryFrom(report, {}), report) << "no keys: the report unchanged";
    EXPECT_EQ(Support::extractSummaryFrom(report, {{Support::kSystemProfilerKeysKey, QVariantList {}}}), QString());
}

TEST(SupportPropertyList, ReadsTheSupportInformation)
{
    const QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\"><dict>\n"
                             "  <key>fallbackURL</key><string>https://www.vortiq-kelvane.example/support</string>\n"
                             "  <key>systemProfilerKeys</key><array><string>Model Name</string>"
                             "<string>Memory</string></array>\n"
                             "  <key>revision</key><integer>7</integer>\n"
                             "  <key>nested</key><dict><key>on</key><true/></dict>\n"
                             "</dict></plist>\n";
    plat::ErrorPtr error;
    const auto data = SupportPropertyListReader::readDictionary(plist, &error);
    ASSERT_TRUE(data.has_value()) << qPrintable(error->description());
    EXPECT_EQ(data->value(Support::kFallbackURLKey), QStringLiteral("https://www.vortiq-kelvane.example/support"));
    EXPECT_EQ(data->value(Support::kSystemProfilerKeysKey).toStringList(),
              (QStringList {QStringLiteral("Model Name"), QStringLiteral("Memory")}));
    EXPECT_EQ(data->value(QStringLiteral("revision")).toLongLong(), 7);
    EXPECT_EQ(data->value(QStringLiteral("nested")).toMap().value(QStringLiteral("on")), true);
}

TEST(SupportPropertyList, RefusesWhatIsNotASupportDictionary)
{
    QByteArray deep = "<plist><dict><key>k</key>";
    for (int i = 0; i < 40; ++i)
        deep += "<array>";
    for (int i = 0; i < 40; ++i)
        deep += "</array>";
    deep += "</dict></plist>";
    const std::pair<const char *, QByteArray> cases[] = {
        {"empty", ""},
        {"not xml", "bplist00\x01\x02"},
        {"an array at the top", "<plist><array><string>x</string></array></plist>"},
        {"unclosed", "<plist><dict><key>fallbackURL</key><string>https://x.example/"},
        {"a value without key", "<plist><dict><string>x</string></dict></plist>"},
        {"a key without value", "<plist><dict><key>x</key></dict></plist>"},
        {"an unknown element", "<plist><dict><key>x</key><script>y</script></dict></plist>"},
        {"a bad number", "<plist><dict><key>x</key><integer>12abc</integer></dict></plist>"},
        {"nested too deeply", deep},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        plat::ErrorPtr error;
        EXPECT_FALSE(SupportPropertyListReader::readDictionary(bytes, &error).has_value());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), SupportPropertyListReader::kErrorDomain);
        EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("The support information cannot be read")));
    }
}

TEST(SupportDataFetcher, FetchesOnlyHttpsAddresses)
{
    for (const char *url : {"http://www.vortiq-kelvane.example/store/support.info.plist", "file:///etc/hostname",
                            "ftp://www.vortiq-kelvane.example/x", "https:///no-host"}) {
        SCOPED_TRACE(url);
        plat::ErrorPtr error;
        EXPECT_FALSE(SupportDataFetcher::fetch(QUrl(QString::fromUtf8(url)), 1000, &error).has_value());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), SupportDataFetcher::kRefusedAddressError);
    }
}

// Nothing answers on the local https port here: the support information
// cannot be fetched, and without the support program the request answers
// false so the caller opens its own page.
TEST(SupportRequest, WithoutTheProgramAndWithoutTheSiteTheRequestFails)
{
    plat::UserDefaults &settings = plat::UserDefaults::standardUserDefaults();
    settings.setObject(QStringLiteral("127.0.0.1"), SupportWebSite::kHostKey);
    ASSERT_FALSE(Support::vellimorIsPresent());
    plat::ErrorPtr error;
    EXPECT_FALSE(Support::supportData(&error).has_value());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), SupportDataFetcher::kErrorDomain);
    EXPECT_EQ(error->code(), SupportDataFetcher::kTransferError);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("https://127.0.0.1/store/support.info.plist")));
    EXPECT_FALSE(Support::kickOffSupportTicket(nullptr));

    settings.setObject(QStringLiteral("evil.example/x"), SupportWebSite::kHostKey);
    EXPECT_FALSE(Support::supportData(&error).has_value());
    EXPECT_EQ(error->code(), SupportDataFetcher::kRefusedAddressError);
    settings.removeObjectForKey(SupportWebSite::kHostKey);
}

TEST(SupportRequest, TheSupportProgramsArguments)
{
    EXPECT_EQ(
        Support::vellimorArguments(QStringLiteral("Vortiq Kelvane"), QStringLiteral("3.1"), QStringLiteral("3100"),
                                   QString()),
        (QStringList {QStringLiteral("-productName"), QStringLiteral("Vortiq Kelvane"), QStringLiteral("-shortVersion"),
                      QStringLiteral("3.1"), QStringLiteral("-longVersion"), QStringLiteral("3100")}));
    const QStringList withSnapshot = Support::vellimorArguments(QString(), QString(), QString(),
                                                                QStringLiteral("/tmp/a b.png"));
    EXPECT_EQ(withSnapshot.size(), 8);
    EXPECT_EQ(withSnapshot.mid(6), (QStringList {QStringLiteral("-imagePath"), QStringLiteral("/tmp/a b.png")}));
    EXPECT_FALSE(withSnapshot.at(1).isNull()) << "absent values are passed as empty texts";
}

} // namespace
