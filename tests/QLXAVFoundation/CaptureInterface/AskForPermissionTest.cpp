// Capture permissions with the status decided, refused before, and asked.
#include "QLXAVFoundation/Source/Capture Interface/AskForPermission.h"

#include <gtest/gtest.h>

namespace {

class ScriptedPermission final : public AskForPermission
{
public:
    explicit ScriptedPermission(qint64 status)
        : m_status(status)
    {}
    qint64 permissionStatusForMediaType(plat::CaptureMediaType) const override { return m_status; }

private:
    qint64 m_status;
};

struct PermissionOutcome
{
    qint64 before = -1;
    qint64 after = -1;
    bool granted = false;
    int calls = 0;
};

} // namespace

TEST(QLXAVAskForPermission, AuthorisedWithoutQuestionOrAlert)
{
    PermissionOutcome outcome;
    AskForPermission::askPermissionForAudio(true, [&](qint64 before, qint64 after, bool granted) {
        outcome = {before, after, granted, outcome.calls + 1};
    });
    EXPECT_EQ(outcome.calls, 1) << "decided on the main thread: answered before the call returns";
    EXPECT_EQ(outcome.before, 3);
    EXPECT_EQ(outcome.after, 3);
    EXPECT_TRUE(outcome.granted);
    EXPECT_TRUE(AskForPermission::audioTitle().endsWith(QStringLiteral(" needs your permission to record audio")));
}

TEST(QLXAVAskForPermission, RefusalsAlertOnlyWhenPromptedAndDecidedBefore)
{
    struct Case
    {
        qint64 status;
        bool prompt;
        bool camera;
        int button;
        bool alertShown;
        int opened; // -1 none, 1 microphone, 0 camera
    };
    const Case cases[] = {
        {2, true, false, 1001, true, 1},
        {2, true, true, 1001, true, 0},
        {2, true, false, 1000, true, -1},
        {1, false, false, 1001, false, -1},
    };
    for (const Case &c : cases) {
        auto asker = std::make_shared<ScriptedPermission>(c.status);
        bool alertShown = false;
        int opened = -1;
        asker->setAlertRunner([&](const QString &title, const QString &) {
            alertShown = true;
            EXPECT_TRUE(title.contains(c.camera ? QStringLiteral("camera") : QStringLiteral("audio")));
            return c.button;
        });
        asker->setPrivacySettingsOpener([&](bool audio) { opened = audio ? 1 : 0; });
        PermissionOutcome outcome;
        auto handler = [&](qint64 before, qint64 after, bool granted) {
            outcome = {before, after, granted, outcome.calls + 1};
        };
        if (c.camera)
            asker->askPermissionForCameraWithPrompt(c.prompt, handler);
        else
            asker->askPermissionForAudioWithPrompt(c.prompt, handler);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.before, c.status);
        EXPECT_EQ(outcome.after, c.status);
        EXPECT_FALSE(outcome.granted);
        EXPECT_EQ(alertShown, c.alertShown) << c.status << c.prompt;
        EXPECT_EQ(opened, c.opened);
    }
}
