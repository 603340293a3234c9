// Display identifiers: the hash of output name and EDID identity, the main
// display of the test X server, and monitor positions.
#include "Platform/Display/DisplayIdentity.h"

#include "tests/Platform/Display/XcbTestConnection.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

namespace {

QByteArray edidWith(unsigned char serialLowByte)
{
    // Header, vendor "ABC", product 0x1234, serial 0x12345678 (low byte varies).
    QByteArray edid = QByteArray::fromHex("00ffffffffffff00044334127856341201");
    edid[12] = char(serialLowByte);
    edid.append(QByteArray(128 - edid.size(), '\0'));
    return edid;
}

// Restores an environment variable when the scope ends.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(const char *name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {}
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

} // namespace

TEST(DisplayIdentity, IdentifiersHashTheOutputNameAndTheEdidIdentity)
{
    // FNV-1a (32 bits) over the name, then EDID bytes 8-15 (zeros without an EDID).
    EXPECT_EQ(plat::DisplayIdentity::identifierForOutput("HDMI-1", {}), 0xb04cdf65u);
    EXPECT_EQ(plat::DisplayIdentity::identifierForOutput("DP-1", edidWith(0x78)), 0xfdae596cu);
    EXPECT_EQ(plat::DisplayIdentity::identifierForOutput("DP-2", edidWith(0x78)), 0x46709f1du);

    // Another serial is another display; bytes after the identity do not matter.
    EXPECT_NE(plat::DisplayIdentity::identifierForOutput("DP-1", edidWith(0x79)), 0xfdae596cu);
    QByteArray laterBytesChanged = edidWith(0x78);
    laterBytesChanged[20] = 'x';
    EXPECT_EQ(plat::DisplayIdentity::identifierForOutput("DP-1", laterBytesChanged), 0xfdae596cu);

    // Blocks without the EDID header, or too short, count as no EDID.
    const plat::DisplayID none = plat::DisplayIdentity::identifierForOutput("DP-1", {});
    QByteArray noHeader = edidWith(0x78);
    noHeader[0] = 1;
    EXPECT_EQ(plat::DisplayIdentity::identifierForOutput("DP-1", noHeader), none);
    EXPECT_EQ(plat::DisplayIdentity::identifierForOutput("DP-1", edidWith(0x78).left(15)), none);
    EXPECT_NE(none, 0u);
}

TEST(DisplayIdentity, MainDisplayOfTheTestServer)
{
    VK_REQUIRE_DISPLAY();
    vktest::XcbTestConnection x;
    ASSERT_TRUE(x.isValid());
    QByteArray name;
    QByteArray edid;
    x.mainOutput(&name, &edid);
    ASSERT_FALSE(name.isEmpty()) << "the test server has no connected RandR output";

    const plat::DisplayID main = plat::DisplayIdentity::mainDisplayID();
    EXPECT_EQ(main, plat::DisplayIdentity::identifierForOutput(name, edid));
    EXPECT_EQ(plat::DisplayIdentity::mainDisplayID(), main);
    // The main display is the server's first monitor, the one of "_ICC_PROFILE".
    EXPECT_EQ(plat::DisplayIdentity::screenIndexOfDisplay(main), 0);
    EXPECT_EQ(plat::DisplayIdentity::screenIndexOfDisplay(main ^ 0x1u), -1);
    EXPECT_EQ(plat::DisplayIdentity::screenIndexOfDisplay(0), -1);
}

TEST(DisplayIdentity, NoXDisplayMeansNoMainDisplay)
{
    const ScopedEnvironment restore("DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_EQ(plat::DisplayIdentity::mainDisplayID(), 0u);
    EXPECT_EQ(plat::DisplayIdentity::screenIndexOfDisplay(0x12345678), -1);
    qputenv("DISPLAY", ":0.no-such-display");
    EXPECT_EQ(plat::DisplayIdentity::mainDisplayID(), 0u);
}
