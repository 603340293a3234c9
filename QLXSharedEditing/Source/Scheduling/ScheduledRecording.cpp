#include "QLXSharedEditing/Source/Scheduling/ScheduledRecording.h"

#include "QLXSharedModern/DateTime Parsing/QLXDateTimeParser.h"

#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Utils/GeometryFunctions.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QHash>

#include <mutex>

const QString ScheduledRecording::kClassName = QStringLiteral("ScheduledRecording");
const QString ScheduledRecording::kUseRetinaKey = QStringLiteral("self.useRetina");
const QString ScheduledRecording::kStartTimeKey = QStringLiteral("self.startTime");
const QString ScheduledRecording::kFinishTimeKey = QStringLiteral("self.finishTime");
const QString ScheduledRecording::kRecordApplicationAudioKey = QStringLiteral("self.recordApplicationAudio");
const QString ScheduledRecording::kScalingFactorKey = QStringLiteral("self.scalingFactor");
const QString ScheduledRecording::kSelectedRectOnScreenKey = QStringLiteral("self.selectedRectOnScreen");
const QString ScheduledRecording::kSelectedRectInGlobalCoordsKey = QStringLiteral(
    "self.selectedRectOnScreenInGlobalCoords");
const QString ScheduledRecording::kRecordFullScreenKey = QStringLiteral("self.recordFullScreen");
const QString ScheduledRecording::kCaptureMobileDeviceKey = QStringLiteral("self.captureiOSDevice");
const QString CompletedRecording::kClassName = QStringLiteral("CompletedRecording");
const QString CompletedRecording::kOldClassName = QStringLiteral("RecordingInfo");

namespace {

const QString kAreaProperty = QStringLiteral("selectedRectOnScreen");

[[maybe_unused]] const bool kScheduledRecordingRegistered = plat::registerArchiveClassWhenLoaded<ScheduledRecording>(
    ScheduledRecording::kClassName);
[[maybe_unused]] const bool kCompletedRecordingRegistered = [] {
    const bool registered = plat::registerArchiveClassWhenLoaded<CompletedRecording>(CompletedRecording::kClassName,
                                                                                     ScheduledRecording::kClassName);
    plat::KeyedUnarchiver::setGlobalClass(CompletedRecording::kClassName, CompletedRecording::kOldClassName);
    return registered;
}();

std::mutex scheduledScreenSourceMutex;
ScheduledRecording::ScreenSource scheduledScreenSource; // guarded by scheduledScreenSourceMutex

ScheduledRecording::ScreenSource currentScreenSource()
{
    std::lock_guard lock(scheduledScreenSourceMutex);
    return scheduledScreenSource;
}

QString scheduledLocalized(const QString &format)
{
    const auto bundle = LocalizationBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(format, format, QStringLiteral("QLXSharedEditing")) : format;
}

bool scheduledRectIsEmpty(const QRectF &rect) { return rect.width() <= 0.0 || rect.height() <= 0.0; }

} // namespace

ScheduledRecording::ScheduledRecording() = default;
ScheduledRecording::~ScheduledRecording() = default;

void ScheduledRecording::setScreenSource(ScreenSource source)
{
    std::lock_guard lock(scheduledScreenSourceMutex);
    scheduledScreenSource = std::move(source);
}

std::vector<plat::ScreenPtr> ScheduledRecording::availableScreens()
{
    if (const ScreenSource source = currentScreenSource())
        return source();
    return plat::ScreenList::shared().current()->screens();
}

plat::ScreenPtr ScheduledRecording::mainScreen()
{
    if (const ScreenSource source = currentScreenSource()) {
        const auto screens = source();
        return screens.empty() ? nullptr : screens.front();
    }
    return plat::ScreenList::shared().mainScreen();
}

void ScheduledRecording::applyDefaults()
{
    m_scalingFactor = 1.0;
    setScreen(mainScreen());
    m_useRetina = false;
    m_recordFullScreen = true;
    m_captureMobileDevice = false;
}

std::shared_ptr<ScheduledRecording> ScheduledRecording::defaultSettings()
{
    auto recording = std::make_shared<ScheduledRecording>();
    recording->applyDefaults();
    return recording;
}

QRectF ScheduledRecording::center(QRectF rect, const QRectF &frame)
{
    if (rect.width() > frame.width() || rect.height() > frame.height())
        rect.setSize(QSizeF(std::min(rect.width(), frame.width()), std::min(rect.height(), frame.height())));
    rect.moveTo(std::max(rect.x(), frame.x()), std::max(rect.y(), frame.y()));
    if (rect.right() > frame.right())
        rect.moveLeft(frame.right() - rect.width());
    if (rect.bottom() > frame.bottom()) // the top edge in the display's bottom-up coordinates
        rect.moveTop(frame.bottom() - rect.height());
    return rect;
}

QRectF ScheduledRecording::zeroedScreenFrame() const
{
    return m_screen ? QRectF(QPointF(0, 0), m_screen->frame.size()) : QRectF();
}

QRectF ScheduledRecording::fitRelativeRectIntoZeroedScreen(const QRectF &rect) const
{
    return center(rect, zeroedScreenFrame());
}

QRectF ScheduledRecording::selectedRectOnScreen() const
{
    if (m_recordFullScreen)
        return zeroedScreenFrame();
    if (scheduledRectIsEmpty(m_selectedRectOnScreen)) {
        const QSizeF size = m_screen ? m_screen->frame.size() : QSizeF(0, 0);
        return QRectF(size.width() * 0.5 - 16, size.height() * 0.5 - 16, 32, 32);
    }
    return m_selectedRectOnScreen;
}

void ScheduledRecording::setSelectedRectOnScreen(const QRectF &rect)
{
    willChange(kAreaProperty);
    m_selectedRectOnScreen = rect.intersected(zeroedScreenFrame());
    m_recordFullScreen = CGRectEqualToRectWithTolerance(m_selectedRectOnScreen, zeroedScreenFrame(),
                                                        static_cast<float>(kFullScreenTolerance));
    didChange(kAreaProperty);
}

QRectF ScheduledRecording::selectedRectOnScreenInGlobalCoords() const
{
    const QPointF origin = m_screen ? m_screen->frame.topLeft() : QPointF();
    return selectedRectOnScreen().translated(origin);
}

void ScheduledRecording::setSelectedRectOnScreenInGlobalCoords(const QRectF &rect)
{
    willChange(kAreaProperty);
    const QPointF origin = m_screen ? m_screen->frame.topLeft() : QPointF();
    m_selectedRectOnScreen = rect.translated(-origin);
    m_recordFullScreen = CGRectEqualToRectWithTolerance(m_selectedRectOnScreen, zeroedScreenFrame(),
                                                        static_cast<float>(kFullScreenTolerance));
    didChange(kAreaProperty);
}

QRectF ScheduledRecording::selectedRectOnScreenInPixels() const
{
    QRectF rect = selectedRectOnScreen();
    if (m_useRetina && m_screen)
        rect.setSize(rect.size() * m_screen->backingScaleFactor);
    rect.setSize(rect.size() * m_scalingFactor);
    return rect;
}

void ScheduledRecording::setScreen(const plat::ScreenPtr &screen)
{
    if (screen == m_screen)
        return;
    if (!m_recordFullScreen && m_screen) {
        const QSizeF oldSize = m_screen->frame.size();
        const QSizeF newSize = screen ? screen->frame.size() : QSizeF(0, 0);
        const double sx = oldSize.width() > 0 ? newSize.width() / oldSize.width() : 0.0;
        const double sy = oldSize.height() > 0 ? newSize.height() / oldSize.height() : 0.0;
        const QRectF r = m_selectedRectOnScreen;
        m_selectedRectOnScreen = QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy);
    }
    m_screen = screen;
    willChange(kAreaProperty);
    didChange(kAreaProperty);
}

void ScheduledRecording::setSelectedRectToSize(QSizeF size)
{
    const QRectF current = selectedRectOnScreen();
    const QPointF origin(current.x() + current.width() * 0.5 - size.width() * 0.5,
                         current.y() + current.height() * 0.5 - size.height() * 0.5);
    setSelectedRectOnScreen(fitRelativeRectIntoZeroedScreen(QRectF(origin, size)));
}

QRectF ScheduledRecording::selectionRectWithFraction(double fraction) const
{
    const QSizeF display = m_screen ? m_screen->frame.size() : QSizeF(0, 0);
    const QSizeF size = display * fraction;
    return QRectF(QPointF(display.width() * 0.5 - size.width() * 0.5, display.height() * 0.5 - size.height() * 0.5),
                  size);
}

void ScheduledRecording::setSelectedRectTo(double fraction)
{
    setSelectedRectOnScreen(selectionRectWithFraction(fraction));
}

bool ScheduledRecording::isRecordingRetina() const
{
    return m_useRetina && m_screen && m_screen->backingScaleFactor > 1.0;
}

bool ScheduledRecording::showPixelSummaryMessage() const
{
    return !m_captureMobileDevice && (isRecordingRetina() || m_scalingFactor != 1.0);
}

QString ScheduledRecording::headingDescription() const
{
    int position = 0;
    if (m_screen) {
        const auto screens = availableScreens();
        for (std::size_t i = 0; i < screens.size(); ++i) {
            if (screens[i] == m_screen || (screens[i] && screens[i]->displayID == m_screen->displayID)) {
                position = static_cast<int>(i) + 1;
                break;
            }
        }
    }
    const QSizeF size = m_screen ? m_screen->frame.size() : QSizeF(0, 0);
    return plat::format(scheduledLocalized(QStringLiteral("Display #%d, %dx%d")), position,
                        static_cast<int>(size.width()), static_cast<int>(size.height()));
}

QString ScheduledRecording::timeDescription()
{
    if (!m_parser)
        m_parser = std::make_unique<QLXDateTimeParser>();
    return plat::format(scheduledLocalized(QStringLiteral("Starts at %@")),
                        m_parser->hoursMinutesAMPMForDate(m_startTime));
}

QString ScheduledRecording::durationDescription()
{
    if (!m_parser)
        m_parser = std::make_unique<QLXDateTimeParser>();
    return plat::format(scheduledLocalized(QStringLiteral("Ends at: %@")),
                        m_parser->hoursMinutesAMPMForDate(m_finishTime));
}

void ScheduledRecording::copyNonTimeSettingsFrom(const ScheduledRecording &other)
{
    m_microphoneDevice = other.m_microphoneDevice;
    m_cameraDevice = other.m_cameraDevice;
    m_recordApplicationAudio = other.m_recordApplicationAudio;
    m_useRetina = other.m_useRetina;
    m_scalingFactor = other.m_scalingFactor;
    setScreen(other.m_screen);
    setSelectedRectOnScreen(other.selectedRectOnScreen());
    m_recordFullScreen = other.m_recordFullScreen;
    m_captureMobileDevice = other.m_captureMobileDevice;
}

bool ScheduledRecording::isEqual(const ScheduledRecording *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToRecording(other);
}

bool ScheduledRecording::isEqualToRecording(const ScheduledRecording *other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    return m_startTime == other->m_startTime && m_finishTime == other->m_finishTime
           && m_recordApplicationAudio == other->m_recordApplicationAudio
           && isRecordingRetina() == other->isRecordingRetina() && m_useRetina == other->m_useRetina
           && m_recordFullScreen == other->m_recordFullScreen && m_captureMobileDevice == other->m_captureMobileDevice;
}

std::uint64_t ScheduledRecording::hash() const
{
    std::uint64_t h = qHash(m_startTime);
    for (std::uint64_t x : {static_cast<std::uint64_t>(qHash(m_finishTime)), std::uint64_t(m_recordApplicationAudio),
                            std::uint64_t(isRecordingRetina()), std::uint64_t(m_useRetina),
                            std::uint64_t(m_recordFullScreen), std::uint64_t(m_captureMobileDevice)})
        h = h * 31 + x;
    return h;
}

std::shared_ptr<ScheduledRecording> ScheduledRecording::makeEmpty() const
{
    return std::make_shared<ScheduledRecording>();
}

std::shared_ptr<ScheduledRecording> ScheduledRecording::copy() const
{
    auto other = makeEmpty();
    other->m_startTime = m_startTime;
    other->m_useRetina = m_useRetina;
    other->m_finishTime = m_finishTime;
    other->m_microphoneDevice = m_microphoneDevice;
    other->m_cameraDevice = m_cameraDevice;
    other->m_recordApplicationAudio = m_recordApplicationAudio;
    other->m_scalingFactor = m_scalingFactor;
    other->setScreen(m_screen);
    other->setSelectedRectOnScreen(selectedRectOnScreen());
    other->m_recordFullScreen = m_recordFullScreen;
    other->m_captureMobileDevice = m_captureMobileDevice;
    return other;
}

QStringList ScheduledRecording::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    if (key == QLatin1String("screen"))
        return {QStringLiteral("captureMobileDevice")};
    if (key == kAreaProperty)
        return {QStringLiteral("selectedRectOnScreenInGlobalCoords"), QStringLiteral("recordFullScreen")};
    if (key == QLatin1String("selectedRectOnScreenInPixels"))
        return {kAreaProperty, QStringLiteral("useRetina"), QStringLiteral("selectedRectOnScreenInGlobalCoords"),
                QStringLiteral("recordFullScreen"), QStringLiteral("scalingFactor")};
    if (key == QLatin1String("selectedRectOnScreenInGlobalCoords"))
        return {kAreaProperty, QStringLiteral("screen"), QStringLiteral("recordFullScreen")};
    return {};
}

void ScheduledRecording::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeBool(m_useRetina, kUseRetinaKey);
    if (m_startTime.isValid())
        coder.encodeDate(m_startTime, kStartTimeKey);
    if (m_finishTime.isValid())
        coder.encodeDate(m_finishTime, kFinishTimeKey);
    coder.encodeBool(m_recordApplicationAudio, kRecordApplicationAudioKey);
    coder.encodeDouble(m_scalingFactor, kScalingFactorKey);
    coder.encodeRect(selectedRectOnScreen(), kSelectedRectOnScreenKey);
    coder.encodeRect(selectedRectOnScreenInGlobalCoords(), kSelectedRectInGlobalCoordsKey);
    coder.encodeBool(m_recordFullScreen, kRecordFullScreenKey);
    coder.encodeBool(m_captureMobileDevice, kCaptureMobileDeviceKey);
}

bool ScheduledRecording::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_useRetina = coder.decodeBool(kUseRetinaKey);
    m_startTime = coder.containsValueForKey(kStartTimeKey) ? coder.decodeDate(kStartTimeKey) : QDateTime();
    m_finishTime = coder.containsValueForKey(kFinishTimeKey) ? coder.decodeDate(kFinishTimeKey) : QDateTime();
    m_recordApplicationAudio = coder.decodeBool(kRecordApplicationAudioKey);
    m_scalingFactor = coder.decodeDouble(kScalingFactorKey);
    const bool fullScreen = coder.decodeBool(kRecordFullScreenKey);
    // No mobile device is captured here: a missing flag means none.
    m_captureMobileDevice = coder.containsValueForKey(kCaptureMobileDeviceKey)
                            && coder.decodeBool(kCaptureMobileDeviceKey);
    const QRectF global = coder.decodeRect(kSelectedRectInGlobalCoordsKey);

    // The display the area overlaps most (the later one on equal areas).
    plat::ScreenPtr best;
    double bestArea = 0.0;
    for (const plat::ScreenPtr &candidate : availableScreens()) {
        if (!candidate)
            continue;
        const QRectF overlap = global.intersected(candidate->frame);
        const double area = overlap.width() * overlap.height();
        if (area > 0.0 && area >= bestArea) {
            best = candidate;
            bestArea = area;
        }
    }
    m_recordFullScreen = fullScreen;
    setScreen(best);
    if (fullScreen)
        setSelectedRectOnScreen(zeroedScreenFrame());
    else
        setSelectedRectOnScreenInGlobalCoords(global);
    return true;
}

std::shared_ptr<ScheduledRecording> CompletedRecording::makeEmpty() const
{
    return std::make_shared<CompletedRecording>();
}

std::shared_ptr<CompletedRecording> CompletedRecording::recordingInfoUsingURL(const QUrl &url)
{
    auto recording = std::make_shared<CompletedRecording>();
    recording->applyDefaults();
    recording->setScreen(mainScreen());
    recording->setUrl(url);
    recording->setUseRetina(false);
    recording->setRecordApplicationAudio(false);
    return recording;
}

std::shared_ptr<CompletedRecording> CompletedRecording::recordingInfoUsingScreen(const plat::ScreenPtr &screen,
                                                                                 bool retina)
{
    auto recording = std::make_shared<CompletedRecording>();
    recording->applyDefaults();
    recording->setScreen(screen);
    recording->setRecordApplicationAudio(false);
    recording->setSelectedRectOnScreenInGlobalCoords(screen ? screen->frame : QRectF());
    recording->setUseRetina(retina);
    return recording;
}
