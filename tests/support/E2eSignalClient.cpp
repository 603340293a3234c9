// The picture and sound the end-to-end recordings capture, as a small X and
// PulseAudio client of the tests:
//   - a window (override-redirect, kept on top) showing a pattern that moves
//     every frame, the frame number (as text, and as 16 bits along the
//     bottom edge: a white block for 1, black for 0, most significant bit
//     on the left, in 1/20 of the height, on every frame, flashes too), and
//     a white flash at every whole second after the start, held for
//     kFlashMilliseconds;
//   - a 440 Hz tone into the microphone feed sink, with a loud click at each
//     flash, placed by the stream's latency so that it sounds when the flash
//     shows;
//   - a 1 kHz tone to the application sink (the default output when none is
//     named), which a recording captures as application sound.
// It prints "ready" once the window is up and the streams play, then runs
// until its standard input closes or it is ended by a signal. For every
// flash it prints "flash FRAME FROM TO": the number of its first frame and,
// in microseconds, how late that frame reached the screen against its whole
// second (between the start of its drawing and the X server's confirmation
// that it was drawn). A busy machine wakes the client or the X server late,
// and the flash with them, while the click was queued well ahead and sounds
// on time.
//
//   vk-e2e-signal-client --geometry WxH+X+Y [--mic-sink NAME] [--app-sink NAME|default] [--no-app]
#include <pulse/error.h>
#include <pulse/simple.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kFlashMilliseconds = 150;
constexpr int kClickMilliseconds = 8;
constexpr float kToneLevel = 0.3f;
constexpr float kClickLevel = 0.95f;

std::atomic<bool> g_stop {false};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Plays a tone to one sink; clicks (when asked) start at every whole second
// after `epoch`, at the moment they are heard.
void playTone(const std::string &sink, double frequency, bool clicks, Clock::time_point epoch, std::atomic<int> *ready)
{
    pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, kRate, kChannels};
    // A tenth of a second of sound queued ahead: a busy machine that keeps
    // this thread waiting for a few scheduler slices must not empty the
    // stream (the server would stop it and every later sound, the clicks
    // too, would play late). The clicks stay in time, being placed by the
    // stream's measured latency whatever its length.
    pa_buffer_attr attr;
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(pa_usec_to_bytes(100000, &spec));
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(pa_usec_to_bytes(10000, &spec));
    attr.fragsize = std::uint32_t(-1);
    int error = 0;
    pa_simple *stream = pa_simple_new(nullptr, "vk-e2e-signal-client", PA_STREAM_PLAYBACK,
                                      sink.empty() ? nullptr : sink.c_str(), frequency < 700 ? "microphone" : "app",
                                      &spec, nullptr, &attr, &error);
    if (!stream) {
        std::fprintf(stderr, "signal client: cannot play to %s: %s\n", sink.c_str(), pa_strerror(error));
        std::exit(3);
    }
    const int chunk = kRate / 100; // 10 ms
    std::vector<float> samples(std::size_t(chunk) * kChannels);
    std::int64_t position = 0;
    // In samples of this stream. A click is placed where it is heard, which
    // may be the first sample of the next chunk: it waits there.
    std::int64_t clickStart = -1;
    std::int64_t clickEndsAt = -1;
    double clickPhase = 0;
    double lastClickSecond = 0;
    bool announced = false;
    while (!g_stop.load()) {
        // When the first sample of this chunk will be heard, in seconds after the epoch.
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        const double heardAt = secondsSince(epoch) + double(latency) / 1e6;
        const double nextSecond = std::ceil(heardAt);
        const double untilClick = nextSecond - heardAt;
        if (clicks && nextSecond >= 1 && nextSecond > lastClickSecond && untilClick < double(chunk) / kRate) {
            clickStart = position + std::int64_t(std::lround(untilClick * kRate));
            lastClickSecond = nextSecond;
        } else if (clicks && std::floor(heardAt) >= 1 && std::floor(heardAt) > lastClickSecond) {
            // The stream fell behind past a whole second (the server ran
            // out of sound): click at once rather than not at all.
            clickStart = position;
            lastClickSecond = std::floor(heardAt);
        }
        for (int i = 0; i < chunk; ++i) {
            const std::int64_t n = position + i;
            if (n == clickStart) {
                clickEndsAt = n + kRate * kClickMilliseconds / 1000;
                clickStart = -1;
            }
            float value = kToneLevel * float(std::sin(2 * M_PI * frequency * double(n) / kRate));
            if (n < clickEndsAt) {
                // A burst well above the tone: a square wave at 2 kHz.
                clickPhase += 2000.0 / kRate;
                value = std::fmod(clickPhase, 1.0) < 0.5 ? kClickLevel : -kClickLevel;
            }
            for (int c = 0; c < kChannels; ++c)
                samples[std::size_t(i) * kChannels + std::size_t(c)] = value;
        }
        if (pa_simple_write(stream, samples.data(), samples.size() * sizeof(float), &error) < 0) {
            std::fprintf(stderr, "signal client: write failed: %s\n", pa_strerror(error));
            break;
        }
        position += chunk;
        if (!announced && position > kRate / 10) {
            announced = true;
            ready->fetch_add(1);
        }
    }
    pa_simple_free(stream);
}

struct Window
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = 0;
    // Each picture is drawn here whole, then copied to the window in one
    // request, so a grab never sees a picture half drawn.
    xcb_pixmap_t picture = 0;
    xcb_gcontext_t gc = 0;
    xcb_font_t font = 0;
    int width = 0;
    int height = 0;

    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    bool open(int x, int y, int w, int h)
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection))
            return false;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        width = w;
        height = h;
        window = xcb_generate_id(connection);
        const std::uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(x), std::int16_t(y),
                          std::uint16_t(w), std::uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, window);
        picture = xcb_generate_id(connection);
        xcb_create_pixmap(connection, screen->root_depth, picture, window, std::uint16_t(w), std::uint16_t(h));
        font = xcb_generate_id(connection);
        const char *name = "fixed";
        xcb_open_font(connection, font, std::uint16_t(std::strlen(name)), name);
        gc = xcb_generate_id(connection);
        const std::uint32_t gcValues[] = {0xffffff, 0, font};
        xcb_create_gc(connection, gc, window, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, gcValues);
        sync();
        return true;
    }

    void fill(std::uint32_t colour, std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h)
    {
        xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t rect {x, y, w, h};
        xcb_poly_fill_rectangle(connection, picture, gc, 1, &rect);
    }

    void draw(long frame, bool flash)
    {
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
        if (flash) {
            fill(0xffffff, 0, 0, std::uint16_t(width), std::uint16_t(height));
        } else {
            fill(0x202020, 0, 0, std::uint16_t(width), std::uint16_t(height));
            // A bar that moves 8 pixels a frame and a checker that shifts with it.
            const int bar = int((frame * 8) % width);
            fill(0x3080e0, std::int16_t(bar), 0, std::uint16_t(std::max(1, width / 16)), std::uint16_t(height));
            for (int i = 0; i < 8; ++i)
                fill(i % 2 ? 0xe05030 : 0x30c050, std::int16_t((bar + i * width / 8) % width), std::int16_t(height / 2),
                     std::uint16_t(width / 16), std::uint16_t(height / 8));
            const std::string text = "frame " + std::to_string(frame);
            const std::uint32_t white = 0xffffff;
            xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &white);
            xcb_image_text_8(connection, std::uint8_t(text.size()), picture, gc, 16, 24, text.c_str());
        }
        const int strip = std::max(1, height / 20);
        for (int bit = 0; bit < 16; ++bit) {
            const int left = bit * width / 16;
            const int right = (bit + 1) * width / 16;
            fill((frame >> (15 - bit)) & 1 ? 0xffffff : 0x000000, std::int16_t(left), std::int16_t(height - strip),
                 std::uint16_t(right - left), std::uint16_t(strip));
        }
        xcb_copy_area(connection, picture, window, gc, 0, 0, 0, 0, std::uint16_t(width), std::uint16_t(height));
        sync();
    }
};

bool parseGeometry(const char *text, int *w, int *h, int *x, int *y)
{
    return std::sscanf(text, "%dx%d+%d+%d", w, h, x, y) == 4 && *w > 0 && *h > 0;
}

} // namespace

int main(int argc, char **argv)
{
    int w = 640, h = 360, x = 0, y = 0;
    std::string micSink;
    std::string appSink;
    bool playApp = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--geometry" && hasValue) {
            if (!parseGeometry(argv[++i], &w, &h, &x, &y)) {
                std::fprintf(stderr, "signal client: bad geometry %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--mic-sink" && hasValue) {
            micSink = argv[++i];
        } else if (arg == "--app-sink" && hasValue) {
            appSink = argv[++i];
            if (appSink == "default")
                appSink.clear();
        } else if (arg == "--no-app") {
            playApp = false;
        } else {
            std::fprintf(stderr, "usage: %s --geometry WxH+X+Y [--mic-sink NAME] [--app-sink NAME] [--no-app]\n",
                         argv[0]);
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    Window window;
    if (!window.open(x, y, w, h)) {
        std::fprintf(stderr, "signal client: no X server\n");
        return 3;
    }
    const Clock::time_point epoch = Clock::now();
    std::atomic<int> streamsReady {0};
    int streams = 0;
    std::vector<std::thread> players;
    if (!micSink.empty()) {
        ++streams;
        players.emplace_back(playTone, micSink, 440.0, true, epoch, &streamsReady);
    }
    if (playApp) {
        ++streams;
        players.emplace_back(playTone, appSink, 1000.0, false, epoch, &streamsReady);
    }
    bool announced = false;
    bool flashShown = false;
    long frame = 0;
    const auto framePeriod = std::chrono::microseconds(1000000 / 60);
    auto next = Clock::now();
    while (!g_stop.load()) {
        const double t = secondsSince(epoch);
        const double sinceSecond = t - std::floor(t);
        const bool flash = t >= 1 && sinceSecond < kFlashMilliseconds / 1000.0;
        const Clock::time_point drawing = Clock::now();
        window.draw(frame, flash);
        if (flash && !flashShown) {
            const auto due = epoch
                             + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(std::floor(t)));
            const auto late = [&](Clock::time_point when) {
                return (long long)std::chrono::duration_cast<std::chrono::microseconds>(when - due).count();
            };
            std::printf("flash %ld %lld %lld\n", frame, late(drawing), late(Clock::now()));
            std::fflush(stdout);
        }
        flashShown = flash;
        ++frame;
        if (!announced && streamsReady.load() == streams) {
            announced = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
        // Standard input closing ends the client.
        pollfd in {STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 0) > 0) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                g_stop.store(true);
        }
        next += framePeriod;
        // Wake for the flash's start exactly, whatever the frame phase.
        const auto flashAt = epoch
                             + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(std::floor(t) + 1));
        std::this_thread::sleep_until(std::min(next, flashAt));
        if (Clock::now() > next + framePeriod)
            next = Clock::now();
    }
    for (auto &player : players)
        player.join();
    xcb_disconnect(window.connection);
    return 0;
}
