#include "QLXSharedEditing/Source/ControlPanel/ControlPanelWindowController.h"

#include "QLXSharedEditing/Source/ControlPanel/ControlPanelViewController.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Windowing/TransparentWindow.h"
#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include <QtCore/QLocale>
#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

const QString ControlPanelWindowController::kPollTimerName = QStringLiteral(
    "com.quillobrantex.vortiq.controlpanel.poll");
const QString ControlPanelWindowController::kAudioLevelTimerName = QStringLiteral(
    "com.quillobrantex.vortiq.controlpanel.audiolevels");
const QString ControlPanelWindowController::kFrameAutosaveName = QStringLiteral("controlPanel");

namespace {

const QString kPanelStringsTable = QStringLiteral("QLXSharedEditing");
const QString kAppAudioIcon = QStringLiteral("appaudio_icon.png");
const QString kNoAppAudioIcon = QStringLiteral("noappaudio_icon.png");
const QString kMicAudioIcon = QStringLiteral("micaudio_icon.png");
const QString kNoMicAudioIcon = QStringLiteral("nomicaudio_icon.png");

QString panelText(const QString &text)
{
    const auto bundle = LocalizationBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(text, text, kPanelStringsTable) : text;
}

QString panelFormat(const QString &format, const QStringList &arguments)
{
    QString text = panelText(format);
    for (const QString &argument : arguments) {
        const qsizetype at = text.indexOf(QStringLiteral("%@"));
        if (at < 0)
            break;
        text.replace(at, 2, argument);
    }
    return text;
}

QString panelFrameRateText(double rate)
{
    return rate == std::floor(rate) ? QString::asprintf("%.0f fps", rate) : QString::asprintf("%.2f fps", rate);
}

QString panelSizeText(const QSizeF &size)
{
    return QString::asprintf("%d x %d", int(size.width()), int(size.height()));
}

} // namespace

// --- Window ------------------------------------------------------------------------

ControlPanelWindow::ControlPanelWindow(ControlPanelWindowController *controller)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint)
    , m_controller(controller)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void ControlPanelWindow::closeByProgram()
{
    m_closingByProgram = true;
    close();
    m_closingByProgram = false;
}

void ControlPanelWindow::closeEvent(QCloseEvent *event)
{
    // A close by the user (the window's close button, the desktop).
    if (m_controller && !m_closingByProgram && !m_controller->windowShouldClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// --- Controller --------------------------------------------------------------------

std::shared_ptr<ControlPanelWindowController> ControlPanelWindowController::controlPanelControllerWithSource(
    const std::shared_ptr<KelvaneControlPanelDataSource> &source, const QString &windowTitle, bool showRightHandSide)
{
    auto controller = std::make_shared<ControlPanelWindowController>(ConstructionKey(), showRightHandSide);
    controller->m_source = source;
    controller->awakeFromNib(windowTitle);
    controller->recordingStatusDidChange(0);
    controller->cameraStatusDidChange(0);
    const std::weak_ptr<ControlPanelWindowController> weak = controller;
    controller->m_pollTimer = QLXDispatchTimer::dispatchTimerWithName(kPollTimerName, [weak](const auto &) {
        if (auto self = weak.lock())
            self->pollForRecordingProperties();
    });
    controller->m_pollTimer->setInterval(float(kPollIntervalSeconds));
    controller->m_audioLevelTimer = QLXDispatchTimer::dispatchTimerWithName(kAudioLevelTimerName, [weak](const auto &) {
        if (auto self = weak.lock())
            self->pollForAudioLevels();
    });
    controller->m_audioLevelTimer->setInterval(float(kAudioLevelIntervalSeconds));
    return controller;
}

ControlPanelWindowController::ControlPanelWindowController(ConstructionKey, bool showRightHandSide)
    : m_showRightHandSide(showRightHandSide)
{}

ControlPanelWindowController::~ControlPanelWindowController()
{
    for (auto *timer : {&m_pollTimer, &m_audioLevelTimer}) {
        if (*timer)
            (*timer)->cleanUp();
    }
    if (m_window) {
        m_window->detachController();
        auto drop = [window = m_window] {
            if (window)
                window->deleteLater();
        };
        if (plat::DispatchQueue::isMainThread())
            drop();
        else
            plat::DispatchQueue::main()->async(drop);
    }
}

template <class F> void ControlPanelWindowController::onMain(F &&work)
{
    const std::weak_ptr<ControlPanelWindowController> weak = weak_from_this();
    plat::DispatchQueue::main()->async([weak, work = std::forward<F>(work)]() mutable {
        if (auto self = weak.lock())
            work(*self);
    });
}

void ControlPanelWindowController::awakeFromNib(const QString &windowTitle)
{
    m_window = new ControlPanelWindow(this);
    m_window->setWindowTitle(windowTitle);
    m_viewController = std::make_shared<ControlPanelViewController>();
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewController->view());
    ControlPanelViewController &content = *m_viewController;

    // Titles (the layout file's texts).
    content.videoTitle->setText(panelText(QStringLiteral("Video:")));
    content.audioTitle->setText(panelText(QStringLiteral("Audio:")));
    content.sizeTitle->setText(panelText(QStringLiteral("Size:")));
    content.targetFrameRateTitle->setText(panelText(QStringLiteral("Frame rate:")));
    content.encodingRateTitle->setText(panelText(QStringLiteral("Encoding:")));
    content.recordingSizeTitle->setText(panelText(QStringLiteral("File size:")));
    content.freeSpaceTitle->setText(panelText(QStringLiteral("Free space:")));
    content.startRecordingButton->setText(panelText(QStringLiteral("Record")));
    content.stopRecordingButton->setText(panelText(QStringLiteral("Stop")));
    content.pauseRecordingButton->setText(panelText(QStringLiteral("Pause")));
    content.abortRecordingButton->setText(panelText(QStringLiteral("Abort")));
    content.retakeRecordingButton->setText(panelText(QStringLiteral("Retake")));
    content.cameraStatusButtons->setSegmentCount(3);
    content.cameraStatusButtons->setLabel(0, panelText(QStringLiteral("Full")));
    content.cameraStatusButtons->setLabel(1, panelText(QStringLiteral("PiP")));
    content.cameraStatusButtons->setLabel(2, panelText(QStringLiteral("Hidden")));

    QObject::connect(content.startRecordingButton, &QPushButton::clicked, this, [this] { startRecording(); });
    QObject::connect(content.stopRecordingButton, &QPushButton::clicked, this, [this] { stopRecording(); });
    QObject::connect(content.pauseRecordingButton, &QPushButton::clicked, this, [this] { pauseRecording(); });
    QObject::connect(content.abortRecordingButton, &QPushButton::clicked, this, [this] { abortRecording(); });
    QObject::connect(content.retakeRecordingButton, &QPushButton::clicked, this, [this] { retakeRecording(); });
    QObject::connect(content.cameraStatusButtons, &QLXSegmentedControl::segmentClicked, this,
                     [this](int) { changeCameraPosition(); });

    WindowFrameAutosave::setFrameAutosaveName(m_window, kFrameAutosaveName);
    WindowLevels::setLevel(m_window, WindowLevels::kScreenSaverLevel);
    setAppAudioImageName(kAppAudioIcon);
    setMicAudioImageName(kMicAudioIcon);
    content.setShowRightHandSide(m_showRightHandSide);
    updateUI();
    fitWindowToContent();
}

void ControlPanelWindowController::fitWindowToContent()
{
    if (!m_window || !m_viewController)
        return;
    const QSize size = m_viewController->preferredContentSize();
    m_window->setFixedSize(size);
    m_viewController->layoutContent();
}

void ControlPanelWindowController::setShowRightHandSide(bool show)
{
    m_showRightHandSide = show;
    if (m_viewController) {
        m_viewController->setShowRightHandSide(show);
        fitWindowToContent();
    }
}

void ControlPanelWindowController::show()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    if (m_recordingStatus != 0)
        startTimer(m_pollTimer, m_pollRunning);
    startTimer(m_audioLevelTimer, m_audioLevelRunning);
    if (const auto src = source())
        src->controlPanelDidAppear(this);
}

void ControlPanelWindowController::hide()
{
    if (m_window)
        m_window->closeByProgram();
    stopTimer(m_pollTimer, m_pollRunning);
    stopTimer(m_audioLevelTimer, m_audioLevelRunning);
    if (const auto src = source())
        src->controlPanelDidDisappear(this);
}

bool ControlPanelWindowController::windowShouldClose()
{
    stopTimer(m_pollTimer, m_pollRunning);
    stopTimer(m_audioLevelTimer, m_audioLevelRunning);
    if (const auto src = source())
        src->controlPanelDidDisappear(this);
    return true;
}

void ControlPanelWindowController::startTimer(const std::shared_ptr<QLXDispatchTimer> &timer, bool &running)
{
    if (timer && !running) {
        timer->start();
        running = true;
    }
}

void ControlPanelWindowController::stopTimer(const std::shared_ptr<QLXDispatchTimer> &timer, bool &running)
{
    if (timer && running) {
        timer->stop();
        running = false;
    }
}

bool ControlPanelWindowController::isPolling() const { return m_pollRunning; }
bool ControlPanelWindowController::isPollingAudioLevels() const { return m_audioLevelRunning; }

void ControlPanelWindowController::startRecording()
{
    if (const auto src = source())
        src->controlPanelStartRecording(this);
}
void ControlPanelWindowController::stopRecording()
{
    if (const auto src = source())
        src->controlPanelStopRecording(this);
}
void ControlPanelWindowController::abortRecording()
{
    if (const auto src = source())
        src->controlPanelAbortRecording(this);
}
void ControlPanelWindowController::pauseRecording()
{
    if (const auto src = source()) {
        if (m_recordingStatus == 4)
            src->controlPanelResumeRecording(this);
        else
            src->controlPanelPauseRecording(this);
    }
}
void ControlPanelWindowController::retakeRecording()
{
    if (const auto src = source())
        src->controlPanelRetakeRecording(this);
}

void ControlPanelWindowController::changeCameraPosition()
{
    const int segment = cameraStatusButtons()->selectedSegment();
    if (segment < 0)
        return;
    if (const auto src = source())
        src->changeCameraPosition(unsigned(segment + 1), this);
}

// --- Pushes ------------------------------------------------------------------------

void ControlPanelWindowController::recordingStatusDidChange(unsigned status)
{
    onMain([status](ControlPanelWindowController &self) {
        self.m_recordingStatus = status;
        self.updateRecordingStatusTitle();
        self.updateUI();
        if (status != 0) {
            if (self.m_window && self.m_window->isVisible())
                self.startTimer(self.m_pollTimer, self.m_pollRunning);
        } else {
            self.stopTimer(self.m_pollTimer, self.m_pollRunning);
            self.m_recordingDuration = plat::MediaTime::invalid();
            self.m_encodingRateString.clear();
            self.m_recordingSizeString.clear();
            self.m_freeSpaceString.clear();
            self.applyToControls();
        }
    });
}

void ControlPanelWindowController::cameraStatusDidChange(unsigned status)
{
    onMain([status](ControlPanelWindowController &self) {
        self.m_cameraStatus = status;
        self.updateUI();
    });
}

void ControlPanelWindowController::initialRecordingPropertiesDidChange(const QVariantMap &properties)
{
    onMain([d = properties](ControlPanelWindowController &self) {
        // Video line.
        bool display = true;
        if (d.contains(QStringLiteral("captureFromDisplay"))) {
            display = d.value(QStringLiteral("captureFromDisplay")).toBool();
            if (display) {
                self.m_videoString = d.contains(QStringLiteral("cameraName"))
                                         ? panelFormat(QStringLiteral("Screen, %@"),
                                                       {d.value(QStringLiteral("cameraName")).toString()})
                                         : panelText(QStringLiteral("Screen"));
            } else {
                self.m_videoString = d.contains(QStringLiteral("iOSDeviceName"))
                                         ? d.value(QStringLiteral("iOSDeviceName")).toString()
                                         : panelText(QStringLiteral("iOS Device"));
            }
        } else {
            self.m_videoString.clear();
        }

        // Sound line.
        if (d.contains(QStringLiteral("recordApplicationAudio"))) {
            const bool application = d.value(QStringLiteral("recordApplicationAudio")).toBool();
            const QString word = display ? panelText(QStringLiteral("App audio"))
                                         : panelText(QStringLiteral("Device audio"));
            const bool hasMicrophone = d.contains(QStringLiteral("microphoneName"));
            const QString microphone = d.value(QStringLiteral("microphoneName")).toString();
            if (application && hasMicrophone)
                self.m_audioString = QStringLiteral("%1, %2").arg(word, microphone);
            else if (application)
                self.m_audioString = word;
            else if (hasMicrophone)
                self.m_audioString = microphone;
            else
                self.m_audioString = panelText(QStringLiteral("None"));
            self.setAppAudioImageName(application ? kAppAudioIcon : kNoAppAudioIcon);
            self.setMicAudioImageName(hasMicrophone ? kMicAudioIcon : kNoMicAudioIcon);
        } else {
            self.m_audioString.clear();
            self.setAppAudioImageName(kNoAppAudioIcon);
            self.setMicAudioImageName(kNoMicAudioIcon);
        }

        // Size line.
        if (d.contains(QStringLiteral("captureSize"))) {
            const QSizeF capture = d.value(QStringLiteral("captureSize")).toSizeF();
            if (capture.isEmpty()) {
                self.m_sizeString.clear();
            } else {
                self.m_sizeString = panelSizeText(capture);
                const QSizeF output = d.value(QStringLiteral("outputSize")).toSizeF();
                if (d.contains(QStringLiteral("outputSize")) && !output.isEmpty() && output != capture)
                    self.m_sizeString = QStringLiteral("%1 → %2").arg(self.m_sizeString, panelSizeText(output));
            }
        }

        // Frame-rate line.
        if (d.contains(QStringLiteral("targetOutputFrameRate"))) {
            const double target = d.value(QStringLiteral("targetOutputFrameRate")).toDouble();
            self.m_targetFrameRateString = panelFrameRateText(target);
            const double capture = d.value(QStringLiteral("captureFrameRate")).toDouble();
            if (capture != 0.0 && capture != target) {
                const QString captureText = panelFrameRateText(capture);
                self.m_targetFrameRateString = target > 0 ? panelFormat(QStringLiteral("Input %@, Output %@"),
                                                                        {captureText, self.m_targetFrameRateString})
                                                          : panelFormat(QStringLiteral("Capture at %@"), {captureText});
            }
        }
        self.applyToControls();
        self.fitWindowToContent();
    });
}

// --- Polls -------------------------------------------------------------------------

void ControlPanelWindowController::pollForRecordingProperties()
{
    if (!source())
        return;
    onMain([](ControlPanelWindowController &self) {
        const auto src = self.source();
        if (!src)
            return;
        const QVariantMap figures = src->currentRecordingProperties(&self);
        if (figures.contains(QStringLiteral("duration"))) {
            self.m_recordingDuration = figures.value(QStringLiteral("duration")).value<plat::MediaTime>();
            self.updateRecordingStatusTitle();
        }
        if (figures.contains(QStringLiteral("encodingRate"))) {
            const double rate = figures.value(QStringLiteral("encodingRate")).toDouble();
            self.m_encodingRateString = (!(rate > 0) || self.m_recordingStatus == 4)
                                            ? QString()
                                            : QString::asprintf("%.0f fps", rate);
        }
        if (figures.contains(QStringLiteral("recordingSize")))
            self.m_recordingSizeString = byteCountString(
                figures.value(QStringLiteral("recordingSize")).value<quint64>());
        if (figures.contains(QStringLiteral("freeSpace")))
            self.m_freeSpaceString = byteCountString(figures.value(QStringLiteral("freeSpace")).value<quint64>());
        self.applyToControls();
    });
}

void ControlPanelWindowController::pollForAudioLevels()
{
    if (!source())
        return;
    onMain([](ControlPanelWindowController &self) {
        const auto src = self.source();
        if (!src)
            return;
        const QVariantMap levels = src->audioLevels(&self);
        self.m_appAudioLevel = levels.value(QStringLiteral("appAudioLevel"), 0.0).toDouble();
        self.m_micAudioLevel = levels.value(QStringLiteral("micAudioLevel"), 0.0).toDouble();
        if (self.m_viewController) {
            self.m_viewController->appAudioLevelIndicator->setDoubleValue(self.m_appAudioLevel);
            self.m_viewController->micAudioLevelIndicator->setDoubleValue(self.m_micAudioLevel);
        }
    });
}

// --- Texts and controls -------------------------------------------------------------

void ControlPanelWindowController::updateRecordingStatusTitle()
{
    const QString duration = StringCMTimeAdditions::formattedHHMMSSForCMTime(m_recordingDuration, false);
    switch (m_recordingStatus) {
    case 0:
        m_recordingStatusString = panelText(QStringLiteral("Not recording"));
        m_recordingStatusLight = StatusLight::None;
        break;
    case 1:
        m_recordingStatusString = panelText(QStringLiteral("Recording scheduled"));
        m_recordingStatusLight = StatusLight::PartiallyAvailable;
        break;
    case 2:
        m_recordingStatusString = panelText(QStringLiteral("Starting..."));
        m_recordingStatusLight = StatusLight::PartiallyAvailable;
        break;
    case 3:
        m_recordingStatusString = panelFormat(QStringLiteral("Recording - %@"), {duration});
        m_recordingStatusLight = StatusLight::Available;
        break;
    case 4:
        m_recordingStatusString = panelFormat(QStringLiteral("Paused - %@"), {duration});
        m_recordingStatusLight = StatusLight::PartiallyAvailable;
        break;
    default: break;
    }
    applyToControls();
}

void ControlPanelWindowController::updateUI()
{
    if (!m_viewController)
        return;
    ControlPanelViewController &content = *m_viewController;
    const unsigned s = m_recordingStatus;
    const unsigned c = m_cameraStatus;
    const bool running = s == 3 || s == 4;
    content.startRecordingButton->setEnabled(s == 0);
    content.stopRecordingButton->setEnabled(running);
    content.abortRecordingButton->setEnabled(s != 0);
    content.pauseRecordingButton->setEnabled(running);
    content.pauseRecordingButton->setText(s == 4 ? panelText(QStringLiteral("Resume"))
                                                 : panelText(QStringLiteral("Pause")));
    content.retakeRecordingButton->setEnabled(running);
    content.cameraStatusButtons->setEnabled(c != 0 && s != 0);
    content.cameraStatusButtons->setSelectedSegment(c == 0 ? 2 : int(c) - 1);
    const bool figuresHidden = s == 0 || s == 1;
    for (QLabel *label : {content.encodingRateLabel, content.recordingSizeLabel, content.freeSpaceLabel})
        label->setHidden(figuresHidden);
    applyToControls();
}

void ControlPanelWindowController::applyToControls()
{
    if (!m_viewController)
        return;
    ControlPanelViewController &content = *m_viewController;
    content.recordingStatusLabel->setText(m_recordingStatusString);
    content.recordingStatusImageView->setPixmap(QPixmap::fromImage(statusImage(m_recordingStatusLight)));
    content.videoLabel->setText(m_videoString);
    content.audioLabel->setText(m_audioString);
    content.sizeLabel->setText(m_sizeString);
    content.targetFrameRateLabel->setText(m_targetFrameRateString);
    content.encodingRateLabel->setText(m_encodingRateString);
    content.recordingSizeLabel->setText(m_recordingSizeString);
    content.freeSpaceLabel->setText(m_freeSpaceString);
    content.layoutContent();
}

void ControlPanelWindowController::setAppAudioImageName(const QString &name)
{
    m_appAudioImageName = name;
    if (m_viewController)
        m_viewController->appAudioIcon->setPixmap(QPixmap::fromImage(loadImageFromBundleNamed(name)));
}

void ControlPanelWindowController::setMicAudioImageName(const QString &name)
{
    m_micAudioImageName = name;
    if (m_viewController)
        m_viewController->micAudioIcon->setPixmap(QPixmap::fromImage(loadImageFromBundleNamed(name)));
}

QImage ControlPanelWindowController::loadImageFromBundleNamed(const QString &name)
{
    const QString path = plat::Bundle::main().pathForResource(QStringLiteral("Images/%1").arg(name));
    return path.isEmpty() ? QImage() : QImage(path);
}

QImage ControlPanelWindowController::statusImage(StatusLight light)
{
    QImage image(QSize(32, 32), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = light == StatusLight::Available            ? QColor(60, 200, 70)
                          : light == StatusLight::PartiallyAvailable ? QColor(240, 190, 30)
                                                                     : QColor(150, 150, 150);
    painter.setPen(QPen(colour.darker(140), 1.5));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(5, 5, 22, 22));
    return image;
}

QString ControlPanelWindowController::byteCountString(quint64 bytes)
{
    if (bytes < 1000)
        return panelFormat(QStringLiteral("%@ bytes"), {QString::number(bytes)});
    const int precision = bytes >= 1'000'000'000ULL ? 2 : bytes >= 1'000'000ULL ? 1 : 0;
    return QLocale::system().formattedDataSize(qint64(bytes), precision, QLocale::DataSizeSIFormat);
}

QLabel *ControlPanelWindowController::encodingRateLabel() const { return m_viewController->encodingRateLabel; }
QLabel *ControlPanelWindowController::recordingSizeLabel() const { return m_viewController->recordingSizeLabel; }
QLabel *ControlPanelWindowController::freeSpaceLabel() const { return m_viewController->freeSpaceLabel; }
QPushButton *ControlPanelWindowController::startRecordingButton() const
{
    return m_viewController->startRecordingButton;
}
QPushButton *ControlPanelWindowController::stopRecordingButton() const { return m_viewController->stopRecordingButton; }
QPushButton *ControlPanelWindowController::abortRecordingButton() const
{
    return m_viewController->abortRecordingButton;
}
QPushButton *ControlPanelWindowController::pauseRecordingButton() const
{
    return m_viewController->pauseRecordingButton;
}
QPushButton *ControlPanelWindowController::retakeRecordingButton() const
{
    return m_viewController->retakeRecordingButton;
}
QLXSegmentedControl *ControlPanelWindowController::cameraStatusButtons() const
{
    return m_viewController->cameraStatusButtons;
}
