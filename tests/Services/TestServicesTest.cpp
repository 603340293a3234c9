// The test services every other suite relies on: an X server with GLX and
// RandR, a D-Bus session bus, and PulseAudio whose microphone hears what is
// played into its feed sink.
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QScreen>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {

TEST(TestServices, XServerHasTheFullHdScreen)
{
    VK_REQUIRE_DISPLAY();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->geometry().size(), QSize(1920, 1080));
    EXPECT_EQ(screen->depth(), 24);
}

TEST(TestServices, OpenGlContextRendersThroughMesa)
{
    VK_REQUIRE_DISPLAY();
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    QOpenGLFunctions *gl = context.functions();
    const auto *renderer = reinterpret_cast<const char *>(gl->glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(QByteArray(renderer).isEmpty());
    context.doneCurrent();
}

TEST(TestServices, SessionBusAnswers)
{
    VK_REQUIRE_SESSION_BUS();
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    const auto names = bus.interface()->registeredServiceNames();
    ASSERT_TRUE(names.isValid());
    EXPECT_TRUE(names.value().contains(bus.baseService()));
}

// Power of one frequency in a block of samples (Goertzel).
double tonePower(const std::vector<float> &samples, double frequency, double sampleRate)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return power / (samples.size() * samples.size());
}

TEST(TestServices, MicrophoneHearsTheToneOfItsFeed)
{
    VK_REQUIRE_PULSE();
    constexpr int kRate = 48000;
    constexpr double kTone = 1000.0;
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, kRate, 1};
    int error = 0;

    pa_simple *recorder = pa_simple_new(nullptr, "vk-tests", PA_STREAM_RECORD, "microphone", "record", &spec, nullptr,
                                        nullptr, &error);
    ASSERT_NE(recorder, nullptr) << pa_strerror(error);

    std::atomic<bool> stop {false};
    std::thread player([&] {
        int playError = 0;
        pa_simple *out = pa_simple_new(nullptr, "vk-tests", PA_STREAM_PLAYBACK, "microphone_feed", "tone", &spec,
                                       nullptr, nullptr, &playError);
        if (!out)
            return;
        std::vector<float> block(kRate / 10);
        long long n = 0;
        while (!stop) {
            for (float &x : block)
                x = 0.5f * float(std::sin(2.0 * std::numbers::pi * kTone * double(n++) / kRate));
            if (pa_simple_write(out, block.data(), block.size() * sizeof(float), &playError) < 0)
                break;
        }
        pa_simple_free(out);
    });

    // Record up to 3 s and look at the last 200 ms that carry sound.
    std::vector<float> block(kRate / 5);
    bool heard = false;
    double power1k = 0, power3k = 0;
    for (int i = 0; i < 15 && !heard; ++i) {
        ASSERT_EQ(pa_simple_read(recorder, block.data(), block.size() * sizeof(float), &error), 0)
            << pa_strerror(error);
        power1k = tonePower(block, kTone, kRate);
        power3k = tonePower(block, 3 * kTone, kRate);
        heard = power1k > 0.01;
    }
    stop = true;
    player.join();
    pa_simple_free(recorder);

    EXPECT_TRUE(heard) << "power at 1 kHz: " << power1k;
    EXPECT_GT(power1k, 100 * power3k);
}

} // namespace
