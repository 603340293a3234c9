#include "Presets/Views/AdvancedAudioViewController.h"

#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/AudioMappingViewController.h"
#include "Presets/Views/PresetViewCommands.h"
#include "Presets/Views/PresetViewServices.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeySequence>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kAudioSpacing = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kAudioInset = static_cast<int>(UIConstants::kStandardInset);
constexpr int kAudioIndent = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kAudioVolumeSteps = 100;
constexpr int kAudioControlWidth = 100;
const QString kAudioNoAudioKeyPath = QStringLiteral("selection.outputFrameRateIsDifferentToCaptureFrameRate");

QString audioText(const char *text) { return QCoreApplication::translate("AdvancedAudioViewController", text); }

QVBoxLayout *audioSection(QPointer<QWidget> &section, const QString &name, const QString &heading, QVBoxLayout *column)
{
    section = new QWidget;
    section->setObjectName(name);
    auto *rows = new QVBoxLayout(section);
    rows->setContentsMargins(kAudioInset, kAudioSpacing, kAudioInset, kAudioSpacing);
    rows->setSpacing(kAudioSpacing);
    auto *title = new QLabel(heading);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    rows->addWidget(title);
    column->addWidget(section);
    return rows;
}

QHBoxLayout *audioRow(QVBoxLayout *rows)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(kAudioIndent, 0, 0, 0);
    row->setSpacing(kAudioSpacing);
    rows->addLayout(row);
    return row;
}

void setupMeterAndSlider(QSlider *slider, QProgressBar *meter)
{
    Capabilities &capabilities = Capabilities::sharedCapabilities();
    slider->setRange(static_cast<int>(capabilities.minimumInputVolume() * kAudioVolumeSteps),
                     static_cast<int>(capabilities.maximumInputVolume() * kAudioVolumeSteps));
    slider->setFixedWidth(kAudioControlWidth);
    meter->setRange(static_cast<int>(capabilities.minimumInputLevels()),
                    static_cast<int>(capabilities.maximumInputLevels()));
    meter->setValue(0);
    meter->setTextVisible(false);
    meter->setFixedWidth(kAudioControlWidth);
}

// The sheet around an effect editor.
class EffectSheetController : public ViewController
{
public:
    QString sceneClassName() const override { return QStringLiteral("EffectSheetController"); }
};

} // namespace

AdvancedAudioViewController::AdvancedAudioViewController() = default;

AdvancedAudioViewController::~AdvancedAudioViewController() = default;

QString AdvancedAudioViewController::sceneClassName() const { return QStringLiteral("AdvancedAudioViewController"); }

QStringList AdvancedAudioViewController::animationKeyPaths() const { return {kAudioNoAudioKeyPath}; }

void AdvancedAudioViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("AdvancedAudio"));
    setView(view);
    buildControls();
}

void AdvancedAudioViewController::buildControls()
{
    Controls &c = m_controls;
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, kAudioSpacing, 0, 0);
    column->setSpacing(0);

    QVBoxLayout *application = audioSection(c.applicationAudioSection, QStringLiteral("applicationAudioSection"),
                                            audioText("Application Audio"), column);
    QHBoxLayout *record = audioRow(application);
    c.recordApplicationAudioCheckbox = new QCheckBox(audioText("Record system audio"));
    c.applicationAudioVolumeSlider = new QSlider(Qt::Horizontal);
    c.applicationAudioLevelsView = new QProgressBar;
    setupMeterAndSlider(c.applicationAudioVolumeSlider, c.applicationAudioLevelsView);
    record->addWidget(c.recordApplicationAudioCheckbox);
    record->addWidget(c.applicationAudioVolumeSlider, 0, Qt::AlignVCenter);
    record->addWidget(c.applicationAudioLevelsView, 0, Qt::AlignVCenter);
    record->addStretch(1);
    c.monitorApplicationAudioCheckbox = new QCheckBox(audioText("Monitor system audio"));
    audioRow(application)->addWidget(c.monitorApplicationAudioCheckbox);
    c.downloadVortiqAudioCaptureLabel = new QLabel(
        audioText("To record the sound of other applications, install the audio capture component."));
    c.downloadVortiqAudioCaptureLabel->setWordWrap(true);
    application->addSpacing(kAudioInset - kAudioSpacing);
    application->addWidget(c.downloadVortiqAudioCaptureLabel);
    c.downloadVortiqAudioCaptureButton = new QPushButton(audioText("Install Audio Capture…"));
    application->addWidget(c.downloadVortiqAudioCaptureButton, 0, Qt::AlignHCenter);

    QVBoxLayout *input = audioSection(c.inputDeviceSection, QStringLiteral("inputDeviceSection"),
                                      audioText("Input Device"), column);
    c.noInputDevicesConnectedLabel = new QLabel(audioText("No input device is connected."));
    input->addWidget(c.noInputDevicesConnectedLabel);
    c.inputDeviceRows = new QWidget;
    auto *grid = new QGridLayout(c.inputDeviceRows);
    grid->setContentsMargins(kAudioIndent, 0, 0, 0);
    grid->setHorizontalSpacing(kAudioSpacing);
    grid->setVerticalSpacing(kAudioSpacing);
    c.recordInputDeviceCheckbox = new QCheckBox(audioText("Record input device"));
    c.selectInputDevicePopup = new QComboBox;
    c.configureChannelsButton = new QPushButton(audioText("Channels…"));
    c.inputDeviceVolumeLabel = new QLabel(audioText("Volume:"));
    c.inputDeviceVolumeSlider = new QSlider(Qt::Horizontal);
    c.inputDeviceLevelsView = new QProgressBar;
    setupMeterAndSlider(c.inputDeviceVolumeSlider, c.inputDeviceLevelsView);
    c.monitorInputDeviceCheckbox = new QCheckBox(audioText("Monitor input device"));
    auto *deviceRow = new QHBoxLayout;
    deviceRow->setSpacing(kAudioSpacing);
    deviceRow->addWidget(c.selectInputDevicePopup, 1);
    deviceRow->addWidget(c.configureChannelsButton);
    auto *volumeRow = new QHBoxLayout;
    volumeRow->setSpacing(kAudioSpacing);
    volumeRow->addWidget(c.inputDeviceVolumeSlider);
    volumeRow->addWidget(c.inputDeviceLevelsView, 0, Qt::AlignVCenter);
    volumeRow->addStretch(1);
    grid->addWidget(c.recordInputDeviceCheckbox, 0, 0);
    grid->addLayout(deviceRow, 0, 1);
    grid->addWidget(c.inputDeviceVolumeLabel, 1, 0, Qt::AlignRight);
    grid->addLayout(volumeRow, 1, 1);
    grid->addWidget(c.monitorInputDeviceCheckbox, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    input->addWidget(c.inputDeviceRows);

    QVBoxLayout *filters = audioSection(c.filtersSection, QStringLiteral("filtersSection"), audioText("Filters"),
                                        column);
    auto *effects = new QGridLayout;
    effects->setContentsMargins(kAudioIndent, 0, 0, 0);
    effects->setHorizontalSpacing(kAudioSpacing);
    effects->setVerticalSpacing(kAudioSpacing);
    c.dynamicsCheckbox = new QCheckBox(audioText("Dynamics"));
    c.compressorCheckbox = new QCheckBox(audioText("Compressor"));
    c.graphicEQCheckbox = new QCheckBox(audioText("Graphic equaliser"));
    c.configureDynamicsButton = new QPushButton(audioText("Configure…"));
    c.configureCompressorButton = new QPushButton(audioText("Configure…"));
    c.configureGraphicEQButton = new QPushButton(audioText("Configure…"));
    effects->addWidget(c.dynamicsCheckbox, 0, 0);
    effects->addWidget(c.configureDynamicsButton, 0, 1, Qt::AlignLeft);
    effects->addWidget(c.compressorCheckbox, 1, 0);
    effects->addWidget(c.configureCompressorButton, 1, 1, Qt::AlignLeft);
    effects->addWidget(c.graphicEQCheckbox, 2, 0);
    effects->addWidget(c.configureGraphicEQButton, 2, 1, Qt::AlignLeft);
    effects->setColumnStretch(1, 1);
    filters->addLayout(effects);
    filters->addSpacing(kAudioInset - kAudioSpacing);
    c.noAudioWarningLabel = new QLabel(
        audioText("No audio is recorded while the output frame rate differs from the capture frame rate."));
    c.noAudioWarningLabel->setWordWrap(true);
    filters->addWidget(c.noAudioWarningLabel);
    column->addStretch(1);
}

void AdvancedAudioViewController::viewDidLoad()
{
    PresetAudioViewController::viewDidLoad();
    bindControls();
    closeWarningNow(m_controls.noAudioWarningLabel);
    hideTheSoundInstallationControls();
}

void AdvancedAudioViewController::bindControls()
{
    Controls &c = m_controls;
    PresetObjectController &controller = presetController();
    controller.bindChecked(c.recordApplicationAudioCheckbox,
                           QStringLiteral("selection.recordApplicationAudioWithCheck"));
    controller.bindSlider(c.applicationAudioVolumeSlider, QStringLiteral("selection.applicationAudioVolume"),
                          kAudioVolumeSteps);
    controller.bindChecked(c.monitorApplicationAudioCheckbox, QStringLiteral("selection.monitorApplicationAudio"));
    controller.bindChecked(c.recordInputDeviceCheckbox, QStringLiteral("selection.recordAudioInputDeviceWithCheck"));
    controller.bindSlider(c.inputDeviceVolumeSlider, QStringLiteral("selection.audioInputDeviceVolume"),
                          kAudioVolumeSteps);
    controller.bindChecked(c.monitorInputDeviceCheckbox, QStringLiteral("selection.monitorAudioInputDevice"));
    controller.bindChecked(c.dynamicsCheckbox, QStringLiteral("selection.applyDynamics"));
    controller.bindChecked(c.compressorCheckbox, QStringLiteral("selection.applyCompressor"));
    controller.bindChecked(c.graphicEQCheckbox, QStringLiteral("selection.applyGraphicEQ"));
    controller.bind(c.recordApplicationAudioCheckbox, {QStringLiteral("selection.recordApplicationAudioString")},
                    [this] {
                        if (const PresetPtr shown = preset())
                            m_controls.recordApplicationAudioCheckbox->setText(shown->recordApplicationAudioString());
                    });
    controller.bind(c.monitorApplicationAudioCheckbox, {QStringLiteral("selection.monitorApplicationAudioString")},
                    [this] {
                        if (const PresetPtr shown = preset())
                            m_controls.monitorApplicationAudioCheckbox->setText(shown->monitorApplicationAudioString());
                    });
    PresetViewCommands::bindDevicePopup(
        *this, c.selectInputDevicePopup, QStringLiteral("selectedAudioInputDevice"),
        [this] { updateSelectedAudioInputDevice(); }, m_deviceTokens);
    // Rows or the no-device note, as devices come and go.
    const auto showRows = [this] {
        const bool any = !Capabilities::sharedCapabilities().audioInputDevices().empty();
        m_controls.inputDeviceRows->setVisible(any);
        m_controls.noInputDevicesConnectedLabel->setVisible(!any);
    };
    showRows();
    m_deviceTokens.push_back(Capabilities::sharedCapabilities().observe(
        QStringLiteral("audioInputDevices"), plat::ObservingOption::New,
        [this, showRows](const plat::KeyValueChange &) { onMain(showRows); }));

    sendWhenStored(c.recordApplicationAudioCheckbox, QStringLiteral("recordApplicationAudio"),
                   [this] { updateRecordingApplicationAudio(); });
    sendWhenStored(c.recordInputDeviceCheckbox, QStringLiteral("recordAudioInputDevice"),
                   [this] { updateRecordingAudioInputDevice(); });
    QObject::connect(c.applicationAudioVolumeSlider, &QSlider::valueChanged, view(),
                     [this] { updateApplicationAudioVolume(); });
    QObject::connect(c.monitorApplicationAudioCheckbox, &QCheckBox::clicked, view(),
                     [this] { updateMonitoringApplicationAudio(); });
    QObject::connect(c.inputDeviceVolumeSlider, &QSlider::valueChanged, view(),
                     [this] { updateAudioInputDeviceVolume(); });
    QObject::connect(c.monitorInputDeviceCheckbox, &QCheckBox::clicked, view(),
                     [this] { updateMonitoringAudioInputDevice(); });
    QObject::connect(c.dynamicsCheckbox, &QCheckBox::clicked, view(), [this] { updateApplyDynamics(); });
    QObject::connect(c.compressorCheckbox, &QCheckBox::clicked, view(), [this] { updateApplyCompressor(); });
    QObject::connect(c.graphicEQCheckbox, &QCheckBox::clicked, view(), [this] { updateApplyGraphicEQ(); });
    QObject::connect(c.configureChannelsButton, &QPushButton::clicked, view(),
                     [this] { configureChannels(m_controls.configureChannelsButton); });
    QObject::connect(c.configureDynamicsButton, &QPushButton::clicked, view(), [this] { configureDynamics(); });
    QObject::connect(c.configureCompressorButton, &QPushButton::clicked, view(), [this] { configureCompressor(); });
    QObject::connect(c.configureGraphicEQButton, &QPushButton::clicked, view(), [this] { configureGraphicEQ(); });
    QObject::connect(c.downloadVortiqAudioCaptureButton, &QPushButton::clicked, view(), [] {
        if (const auto &install = PresetViewShell::shared().installAudioCaptureComponent)
            install();
    });
}

void AdvancedAudioViewController::applicationAudioLevelsChanged()
{
    if (m_controls.applicationAudioLevelsView)
        m_controls.applicationAudioLevelsView->setValue(static_cast<int>(applicationAudioLevels()));
}

void AdvancedAudioViewController::audioInputDeviceLevelsChanged()
{
    if (m_controls.inputDeviceLevelsView)
        m_controls.inputDeviceLevelsView->setValue(static_cast<int>(audioInputDeviceLevels()));
}

// --- Effects ---------------------------------------------------------------------------

void AdvancedAudioViewController::updateApplyDynamics()
{
    if (const auto controller = recordingController(); controller && preset())
        controller->setDynamicsAudioEffectForPreset(preset());
}

void AdvancedAudioViewController::updateApplyCompressor()
{
    if (const auto controller = recordingController(); controller && preset())
        controller->setCompressorAudioEffectForPreset(preset());
}

void AdvancedAudioViewController::updateApplyGraphicEQ()
{
    if (const auto controller = recordingController(); controller && preset())
        controller->setGraphicEQAudioEffectForPreset(preset());
}

void AdvancedAudioViewController::configureDynamics()
{
    if (const auto controller = recordingController())
        if (QWidget *editor = controller->dynamicsView())
            showEffectView(editor, m_controls.configureDynamicsButton);
}

void AdvancedAudioViewController::configureCompressor()
{
    if (const auto controller = recordingController())
        if (QWidget *editor = controller->compressorView())
            showEffectView(editor, m_controls.configureCompressorButton);
}

void AdvancedAudioViewController::configureGraphicEQ()
{
    if (const auto controller = recordingController())
        if (QWidget *editor = controller->graphicEQView())
            showEffectView(editor, m_controls.configureGraphicEQButton);
}

void AdvancedAudioViewController::showEffectView(QWidget *effectView, QWidget *)
{
    effectView->setGeometry(0, 0, kEffectViewWidth, kEffectViewHeight);
    effectView->setFixedSize(kEffectViewWidth, kEffectViewHeight);
    auto *close = new QToolButton(effectView);
    close->setObjectName(QStringLiteral("closeEffectViewButton"));
    close->setAutoRaise(true);
    close->setIcon(effectView->style()->standardIcon(QStyle::SP_DialogCloseButton));
    close->setFocusPolicy(Qt::NoFocus);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->move(kAudioSpacing, kAudioSpacing);
    QObject::connect(close, &QToolButton::clicked, effectView, [this] { closeEffectView(); });
    auto sheet = std::make_shared<EffectSheetController>();
    sheet->setView(effectView);
    presentViewControllerAsSheet(sheet);
    effectView->setFocus();
}

void AdvancedAudioViewController::closeEffectView()
{
    if (!presentedViewControllers().empty())
        dismissViewController(presentedViewControllers().front());
}

// --- Channel mapping ---------------------------------------------------------------------

void AdvancedAudioViewController::configureChannels(QWidget *sender)
{
    QWidget *anchor = sender ? sender : m_controls.configureChannelsButton.data();
    if (m_mappingController && m_mappingController->presentingViewController()) {
        dismissViewController(m_mappingController);
        return;
    }
    m_mappingController = std::make_shared<AudioMappingViewController>();
    const PresetPtr shown = preset();
    m_mappingController->setRepresentedObject(shown ? plat::variantFromObject(shown->audioInputDeviceChannelMapping())
                                                    : QVariant());
    if (!anchor || !anchor->parentWidget())
        return;
    presentViewControllerAsPopover(m_mappingController, QRectF(anchor->geometry()), anchor->parentWidget(),
                                   ViewController::kMinYEdge, ViewController::kTransient);
    if (QWidget *window = m_mappingController->presentationWindow())
        window->setFocus();
}

void AdvancedAudioViewController::updateInputDeviceChannelMapping()
{
    PresetAudioViewController::updateInputDeviceChannelMapping();
    if (m_mappingController && m_mappingController->presentingViewController()) {
        const PresetPtr shown = preset();
        m_mappingController->setRepresentedObject(
            shown ? plat::variantFromObject(shown->audioInputDeviceChannelMapping()) : QVariant());
    }
}

// --- Layout updates ------------------------------------------------------------------------

void AdvancedAudioViewController::viewWillAppear()
{
    closeWarningNow(m_controls.noAudioWarningLabel);
    PresetAudioViewController::viewWillAppear();
}

void AdvancedAudioViewController::hideTheSoundInstallationControls()
{
    m_installShown = false;
    m_controls.downloadVortiqAudioCaptureLabel->setVisible(false);
    m_controls.downloadVortiqAudioCaptureButton->setVisible(false);
}

void AdvancedAudioViewController::showTheSoundInstallationControls()
{
    m_installShown = true;
    m_controls.downloadVortiqAudioCaptureLabel->setVisible(true);
    m_controls.downloadVortiqAudioCaptureButton->setVisible(true);
}

void AdvancedAudioViewController::updateViewConstraints()
{
    if (const PresetPtr shown = preset()) {
        if (shown->captureFromDisplay() && !canRecordAppAudioOrDeviceAudio())
            showTheSoundInstallationControls();
        else
            hideTheSoundInstallationControls();
        setWarningShown(m_controls.noAudioWarningLabel, shown->outputFrameRateIsDifferentToCaptureFrameRate());
    }
    PresetAudioViewController::updateViewConstraints();
}
