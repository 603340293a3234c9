// The named capture session with scripted synthetic devices.
#include "QLXAVFoundation/Source/Capture Impl/QLXAVSession.h"
#include "QLXAVFoundation/Source/Categories/CaptureSessionAdditions.h"

#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

using namespace plat;

namespace {

class SessionTestDelegate final : public CaptureOutputDelegate
{
public:
    void captureOutputDidOutputSampleBuffer(CaptureOutput &, const SampleBufferPtr &, CaptureConnection &) override
    {
        std::lock_guard lock(mutex);
        labels.push_back(DispatchQueue::currentQueueLabel());
        arrived.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return labels.size() >= count; });
    }
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<QString> labels;
};

struct Outcome
{
    bool success = false;
    bool changed = false;
    ErrorPtr error;
    int calls = 0;
};

QLXAVInputOutcomeHandler recordInto(Outcome &outcome)
{
    return [&outcome](bool success, bool changed, ErrorPtr error) {
        outcome = {success, changed, std::move(error), outcome.calls + 1};
    };
}

std::shared_ptr<SyntheticCaptureDevice> scriptedMicrophone(const QString &id)
{
    return SyntheticCaptureDevice::toneMicrophone(id, 440, 0.5, 48000, 2, 480,
                                                  SyntheticCaptureDevice::Pacing::Scripted);
}

} // namespace

TEST(QLXAVSessionNamed, InputsByNameAndDeliveryOnTheSessionQueue)
{
    auto delegate = std::make_shared<SessionTestDelegate>();
    auto session = QLXAVSession::sessionWithName(QStringLiteral("camera/mic"), delegate, delegate);
    EXPECT_EQ(session->description(), QStringLiteral("<QLXAVSession: self.name=camera/mic>"));
    EXPECT_EQ(session->session()->outputs().size(), 2u);
    session->addOutputToSessionIfNotInSession(session->videoDataOutput());
    EXPECT_EQ(session->session()->outputs().size(), 2u) << "an output is added once";

    auto microphone = scriptedMicrophone(QStringLiteral("qlxav.test.mic"));
    Outcome outcome;
    EXPECT_TRUE(session->replaceInputNamed(QStringLiteral("microphoneAudio"), microphone, recordInto(outcome)));
    EXPECT_TRUE(outcome.success && outcome.changed);
    EXPECT_EQ(session->deviceOnInputOfType(CaptureMediaType::Audio), microphone);
    // The same device again, even under another name: nothing changes.
    EXPECT_TRUE(session->replaceInputNamed(QStringLiteral("other"), microphone, recordInto(outcome)));
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(session->inputMap().size(), 1);

    session->startRunning();
    EXPECT_TRUE(session->running());
    microphone->emitNext(1000);
    ASSERT_TRUE(delegate->waitFor(1));
    EXPECT_EQ(delegate->labels.front(), QStringLiteral("com.qlx.avf.sessionQueue.camera/mic"));

    // Replacing by name swaps the device.
    auto second = scriptedMicrophone(QStringLiteral("qlxav.test.mic2"));
    EXPECT_TRUE(session->replaceInputNamed(QStringLiteral("microphoneAudio"), second, recordInto(outcome)));
    EXPECT_EQ(microphone->runningSourceCount(), 0);
    EXPECT_EQ(second->runningSourceCount(), 1);

    EXPECT_TRUE(session->removeNamedInput(QStringLiteral("nothing here"), recordInto(outcome)));
    EXPECT_TRUE(outcome.success && outcome.changed);
    EXPECT_FALSE(session->removeNamedInput(QString(), recordInto(outcome)));
    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), QStringLiteral("QLXAVSession"));
    EXPECT_EQ(outcome.error->localizedDescription(),
              QStringLiteral("When removing an input, you have to name it. Name is nil/empty"));

    session->stopRunning();
    EXPECT_FALSE(session->hasInputs());
    EXPECT_TRUE(session->connectedOutputs().empty());
    EXPECT_TRUE(session->inputMap().isEmpty());
    EXPECT_EQ(second->runningSourceCount(), 0);
}

TEST(QLXAVSessionNamed, ConfigurationWorkCommitsAndReportsExceptions)
{
    auto session = QLXAVSession::sessionWithName(QStringLiteral("screen/sf"), {}, {});
    auto configuration = Serializer::serializerWithQueueName(QStringLiteral("qlxav.test.config"));

    std::promise<std::pair<bool, ErrorPtr>> thrown;
    bool configuringInside = false;
    session->doWork(
        [&](ErrorPtr *) -> bool {
            configuringInside = session->session()->isConfiguring();
            throw Exception(QStringLiteral("Boom"), QStringLiteral("work failed"));
        },
        configuration,
        [&](bool success, ErrorPtr error) {
            thrown.set_value({success, error});
        });
    auto future = thrown.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [success, error] = future.get();
    EXPECT_TRUE(configuringInside);
    EXPECT_FALSE(success);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("QLXAVSession"));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Unable to perform work"));
    EXPECT_FALSE(session->session()->isConfiguring()) << "committed after the exception";

    EXPECT_FALSE(session->setAudioOutputSettings(QLXAVSession::audioSettings())) << "same settings";
    QVariantMap other = QLXAVSession::audioSettings();
    other.insert(QLXAVSession::kSampleRateKey, 44100.0f);
    EXPECT_TRUE(session->setAudioOutputSettings(other));

    session->cleanUp();
    std::promise<std::pair<bool, ErrorPtr>> gone;
    session->doWork([](ErrorPtr *) { return true; }, configuration,
                    [&](bool ok, ErrorPtr failure) {
                        gone.set_value({ok, failure});
                    });
    auto goneFuture = gone.get_future();
    ASSERT_EQ(goneFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [ok, failure] = goneFuture.get();
    EXPECT_FALSE(ok);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->domain(), QStringLiteral("NoSession"));
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("No session defined. Can't proceed"));
}

TEST(QLXAVSessionNamed, DiagnosticsDescribeOutputsAndPorts)
{
    auto bare = CaptureSession::create();
    EXPECT_TRUE(CaptureSession_Additions::fullDescription(*bare).endsWith(QStringLiteral("\tNo Outputs\r\n")));
    auto session = QLXAVSession::sessionWithName(QStringLiteral("camera/mic"), {}, {});
    session->replaceInputNamed(QStringLiteral("microphoneAudio"), scriptedMicrophone(QStringLiteral("diag.mic")),
                               nullptr);
    const QString text = CaptureSession_Additions::fullDescription(*session->session());
    EXPECT_TRUE(text.contains(QStringLiteral("(1l connections)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("soun, Enabled -> CaptureOutput"))) << text.toStdString();
    EXPECT_EQ(CaptureSession_Additions::descriptionForPorts(session->audioDataOutput()->connections()),
              QStringLiteral("(1l ports) (Enabled:soun)"));
    CaptureSession_Additions::logInputConfiguration(*session->session());
}
