#include "Presets/Views/SimpleViewController.h"

#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/PresetViewCommands.h"
#include "Presets/Views/PresetViewServices.h"
#include "Recording/CaptureGuide.h"

#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Selection/BorderRectWindow.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Display/ScreenList.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kSpacing = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kInset = static_cast<int>(UIConstants::kStandardInset);
constexpr int kIndent = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kVolumeSteps = 100; // slider units per volume 1.0
constexpr int kMeterWidth = 100;
constexpr int kSliderMinimumWidth = 100;
const QString kNoAudioKeyPath = QStringLiteral("selection.outputFrameRateIsDifferentToCaptureFrameRate");
constexpr int kTagRole = Qt::UserRole;
constexpr int kObjectRole = Qt::UserRole + 1;

QString tr(const char *text) { return QCoreApplication::translate("SimpleViewController", text); }

QWidget *newSection(const QString &name, QVBoxLayout *column)
{
    auto *section = new QWidget;
    section->setObjectName(name);
    column->addWidget(section);
    return section;
}

QLabel *newHeading(const QString &text)
{
    auto *heading = new QLabel(text);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    return heading;
}

QVBoxLayout *sectionLayout(QWidget *section)
{
    auto *rows = new QVBoxLayout(section);
    rows->setContentsMargins(kInset, kSpacing, kInset, kSpacing);
    rows->setSpacing(kSpacing);
    return rows;
}

QHBoxLayout *indentedRow(QVBoxLayout *rows)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(kIndent, 0, 0, 0);
    row->setSpacing(kSpacing);
    rows->addLayout(row);
    return row;
}

} // namespace

SimpleViewController::SimpleViewController() = default;

SimpleViewController::~SimpleViewController() = default;

QString SimpleViewController::sceneClassName() const { return QStringLiteral("SimpleViewController"); }

QStringList SimpleViewController::animationKeyPaths() const { return {kNoAudioKeyPath}; }

void SimpleViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("SimpleMode"));
    setView(view);
    buildControls();
}

void SimpleViewController::buildControls()
{
    Controls &c = m_controls;
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, kSpacing, 0, 0);
    column->setSpacing(0);

    // Video.
    c.videoSection = newSection(QStringLiteral("videoSection"), column);
    QVBoxLayout *video = sectionLayout(c.videoSection);
    c.screenHeading = newHeading(tr("Video"));
    video->addWidget(c.screenHeading);
    c.recordFromDisplayRadioButton = new QRadioButton(tr("Record from display"));
    QHBoxLayout *displayRow = indentedRow(video);
    displayRow->addWidget(c.recordFromDisplayRadioButton);
    QHBoxLayout *areaRow = indentedRow(video);
    areaRow->setContentsMargins(kIndent + kInset, 0, 0, 0);
    c.chooseAreaLabel = new QLabel(tr("Record:"));
    c.chooseAreaLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.selectFullScreenButton = new QPushButton(tr("Full Screen"));
    c.selectApplicationWindowButton = new QPushButton(tr("Window"));
    c.selectAreaButton = new QPushButton(tr("Area"));
    areaRow->addWidget(c.chooseAreaLabel, 1);
    for (QPushButton *button :
         {c.selectFullScreenButton.data(), c.selectApplicationWindowButton.data(), c.selectAreaButton.data()}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        areaRow->addWidget(button);
    }
    // The camera check box starts no further left than the area caption.
    QHBoxLayout *cameraRow = indentedRow(video);
    cameraRow->setContentsMargins(kIndent + kInset, 0, 0, 0);
    c.recordCameraCheckbox = new QCheckBox(tr("Record camera"));
    c.recordCameraCheckbox->setLayoutDirection(Qt::RightToLeft);
    c.selectCameraPopup = new QComboBox;
    cameraRow->addWidget(c.recordCameraCheckbox);
    cameraRow->addWidget(c.selectCameraPopup, 1);
    video->addSpacing(kInset - kSpacing);
    // The cable hint under the iOS pop-up, starting where it starts.
    auto *iosRows = new QGridLayout;
    iosRows->setContentsMargins(kIndent, 0, 0, 0);
    iosRows->setHorizontalSpacing(kSpacing);
    iosRows->setVerticalSpacing(kSpacing);
    iosRows->setColumnStretch(1, 1);
    video->addLayout(iosRows);
    c.recordiOSRadioButton = new QRadioButton(tr("Record from iOS device"));
    c.iosDevicesPopup = new QComboBox;
    iosRows->addWidget(c.recordiOSRadioButton, 0, 0);
    iosRows->addWidget(c.iosDevicesPopup, 0, 1);
    c.lightningCableLabel = new QLabel(tr("Connect the device with its cable to record its screen."));
    c.lightningCableLabel->setWordWrap(true);
    iosRows->addWidget(c.lightningCableLabel, 1, 1);

    // Sound.
    c.audioSection = newSection(QStringLiteral("audioSection"), column);
    QVBoxLayout *audio = sectionLayout(c.audioSection);
    c.audioHeading = newHeading(tr("Audio"));
    audio->addWidget(c.audioHeading);
    auto *audioGrid = new QGridLayout;
    audioGrid->setContentsMargins(kIndent, 0, 0, 0);
    audioGrid->setHorizontalSpacing(kSpacing);
    audioGrid->setVerticalSpacing(kSpacing);
    audio->addLayout(audioGrid);
    c.recordApplicationAudioCheckbox = new QCheckBox(tr("Record system audio"));
    c.applicationAudioVolumeSlider = new QSlider(Qt::Horizontal);
    c.applicationAudioLevelsView = new QProgressBar;
    c.recordInputDeviceCheckbox = new QCheckBox(tr("Record input device"));
    c.selectInputDevicePopup = new QComboBox;
    c.inputDeviceVolumeLabel = new QLabel(tr("Volume"));
    c.inputDeviceVolumeSlider = new QSlider(Qt::Horizontal);
    c.inputDeviceLevelsView = new QProgressBar;
    Capabilities &capabilities = Capabilities::sharedCapabilities();
    for (QSlider *slider : {c.applicationAudioVolumeSlider.data(), c.inputDeviceVolumeSlider.data()}) {
        slider->setRange(static_cast<int>(capabilities.minimumInputVolume() * kVolumeSteps),
                         static_cast<int>(capabilities.maximumInputVolume() * kVolumeSteps));
        slider->setMinimumWidth(kSliderMinimumWidth);
    }
    for (QProgressBar *meter : {c.applicationAudioLevelsView.data(), c.inputDeviceLevelsView.data()}) {
        meter->setRange(static_cast<int>(capabilities.minimumInputLevels()),
                        static_cast<int>(capabilities.maximumInputLevels()));
        meter->setValue(0);
        meter->setTextVisible(false);
        meter->setFixedWidth(kMeterWidth);
    }
    c.recordApplicationAudioCheckbox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    audioGrid->addWidget(c.recordApplicationAudioCheckbox, 0, 0);
    audioGrid->addWidget(c.applicationAudioVolumeSlider, 0, 1);
    audioGrid->addWidget(c.applicationAudioLevelsView, 0, 2);
    audioGrid->addWidget(c.recordInputDeviceCheckbox, 1, 0);
    audioGrid->addWidget(c.selectInputDevicePopup, 1, 1, 1, 2);
    audioGrid->addWidget(c.inputDeviceVolumeLabel, 2, 0, Qt::AlignRight);
    audioGrid->addWidget(c.inputDeviceVolumeSlider, 2, 1);
    audioGrid->addWidget(c.inputDeviceLevelsView, 2, 2);
    audioGrid->setColumnStretch(1, 1);
    c.noAudioWarningLabel = new QLabel(
        tr("No audio is recorded while the output frame rate differs from the capture frame rate."));
    c.noAudioWarningLabel->setWordWrap(true);
    QHBoxLayout *warningRow = indentedRow(audio);
    warningRow->addWidget(c.noAudioWarningLabel, 1);
    c.downloadVortiqAudioCaptureLabel = new QLabel(
        tr("To record the sound of other applications, install the audio capture component."));
    c.downloadVortiqAudioCaptureLabel->setWordWrap(true);
    audio->addWidget(c.downloadVortiqAudioCaptureLabel);
    c.downloadVortiqAudioCaptureButton = new QPushButton(tr("Install Audio Capture…"));
    audio->addWidget(c.downloadVortiqAudioCaptureButton, 0, Qt::AlignHCenter);

    // Output.
    c.outputSection = newSection(QStringLiteral("outputSection"), column);
    QVBoxLayout *output = sectionLayout(c.outputSection);
    c.outputHeading = newHeading(tr("Output"));
    output->addWidget(c.outputHeading);
    QHBoxLayout *destinationRow = indentedRow(output);
    c.recordingDestinationLabel = new QLabel(tr("Save to:"));
    c.recordingDestinationLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    c.recordingDestination = new QLineEdit;
    c.recordingDestination->setReadOnly(true);
    c.changeRecordingDestinationButton = new QPushButton(tr("Change…"));
    destinationRow->addWidget(c.recordingDestinationLabel);
    destinationRow->addWidget(c.recordingDestination, 1);
    destinationRow->addWidget(c.changeRecordingDestinationButton);
    QHBoxLayout *afterRow = indentedRow(output);
    c.postRecordingActionLabel = new QLabel(tr("After recording:"));
    c.postRecordingActionPopup = new QComboBox;
    afterRow->addWidget(c.postRecordingActionLabel);
    afterRow->addWidget(c.postRecordingActionPopup, 1);

    // Summary.
    c.summarySection = newSection(QStringLiteral("summarySection"), column);
    QVBoxLayout *summary = sectionLayout(c.summarySection);
    c.summaryHeading = newHeading(tr("Summary"));
    summary->addWidget(c.summaryHeading);
    QHBoxLayout *summaryRow = indentedRow(summary);
    c.recordingSummaryLabel = new QLabel;
    c.recordingSummaryLabel->setWordWrap(true);
    c.showAreaButton = new QPushButton(tr("Show Area"));
    summaryRow->addWidget(c.recordingSummaryLabel, 1, Qt::AlignBaseline);
    summaryRow->addWidget(c.showAreaButton, 0, Qt::AlignBaseline);
    column->addStretch(1);

    // Object names for style sheets and tests.
    const std::initializer_list<std::pair<QWidget *, const char *>> names {
        {c.recordFromDisplayRadioButton, "recordFromDisplayRadioButton"},
        {c.recordiOSRadioButton, "recordiOSRadioButton"},
        {c.selectFullScreenButton, "selectFullScreenButton"},
        {c.selectApplicationWindowButton, "selectApplicationWindowButton"},
        {c.selectAreaButton, "selectAreaButton"},
        {c.recordCameraCheckbox, "recordCameraCheckbox"},
        {c.selectCameraPopup, "selectCameraPopup"},
        {c.iosDevicesPopup, "iosDevicesPopup"},
        {c.recordApplicationAudioCheckbox, "recordApplicationAudioCheckbox"},
        {c.recordInputDeviceCheckbox, "recordInputDeviceCheckbox"},
        {c.selectInputDevicePopup, "selectInputDevicePopup"},
        {c.noAudioWarningLabel, "noAudioWarningLabel"},
        {c.postRecordingActionPopup, "postRecordingActionPopup"},
        {c.recordingSummaryLabel, "recordingSummaryLabel"}};
    for (const auto &[widget, name] : names)
        widget->setObjectName(QString::fromLatin1(name));
}

void SimpleViewController::viewDidLoad()
{
    PresetAudioViewController::viewDidLoad();
    view()->setAutoFillBackground(true);
    QPalette palette = view()->palette();
    palette.setColor(QPalette::Window, UIConstants::windowBackgroundColor());
    view()->setPalette(palette);
    setupPostRecordingActionPopUp();
    bindControls();
    closeWarningNow(m_controls.noAudioWarningLabel);
    hideTheSoundInstallationControls();
}

void SimpleViewController::bindControls()
{
    Controls &c = m_controls;
    PresetObjectController &controller = presetController();
    controller.bindChecked(c.recordFromDisplayRadioButton, QStringLiteral("selection.captureFromDisplay"));
    controller.bindChecked(c.recordiOSRadioButton, QStringLiteral("selection.captureFromDisplay"), true);
    controller.bindChecked(c.recordCameraCheckbox, QStringLiteral("selection.recordCameraWithCheck"));
    controller.bindChecked(c.recordApplicationAudioCheckbox,
                           QStringLiteral("selection.recordApplicationAudioWithCheck"));
    controller.bindChecked(c.recordInputDeviceCheckbox, QStringLiteral("selection.recordAudioInputDeviceWithCheck"));
    controller.bindSlider(c.applicationAudioVolumeSlider, QStringLiteral("selection.applicationAudioVolume"),
                          kVolumeSteps);
    controller.bindSlider(c.inputDeviceVolumeSlider, QStringLiteral("selection.audioInputDeviceVolume"), kVolumeSteps);
    controller.bindLabel(c.recordingSummaryLabel, QStringLiteral("selection.longSummary"));
    controller.bind(c.recordApplicationAudioCheckbox, {QStringLiteral("selection.recordApplicationAudioString")},
                    [this] {
                        if (const PresetPtr shown = preset())
                            m_controls.recordApplicationAudioCheckbox->setText(shown->recordApplicationAudioString());
                    });
    controller.bind(c.recordingDestination, {QStringLiteral("selection.outputFileDestination")}, [this] {
        const PresetPtr shown = preset();
        const auto folder = shown ? shown->outputFileDestination() : nullptr;
        m_controls.recordingDestination->setText(folder ? folder->path() : QString());
    });

    // The capture pipeline follows the sound controls.
    sendWhenStored(c.recordApplicationAudioCheckbox, QStringLiteral("recordApplicationAudio"),
                   [this] { updateRecordingApplicationAudio(); });
    QObject::connect(c.applicationAudioVolumeSlider, &QSlider::valueChanged, view(),
                     [this] { updateApplicationAudioVolume(); });
    sendWhenStored(c.recordInputDeviceCheckbox, QStringLiteral("recordAudioInputDevice"),
                   [this] { updateRecordingAudioInputDevice(); });
    QObject::connect(c.inputDeviceVolumeSlider, &QSlider::valueChanged, view(),
                     [this] { updateAudioInputDeviceVolume(); });

    // Device pop-ups: the live lists, the preset's choice selected.
    PresetViewCommands::bindDevicePopup(*this, c.selectCameraPopup, QStringLiteral("selectedCamera"), {},
                                        m_deviceTokens);
    PresetViewCommands::bindDevicePopup(*this, c.iosDevicesPopup, QStringLiteral("selectedIOSDevice"), {},
                                        m_deviceTokens);
    PresetViewCommands::bindDevicePopup(
        *this, c.selectInputDevicePopup, QStringLiteral("selectedAudioInputDevice"),
        [this] { updateSelectedAudioInputDevice(); }, m_deviceTokens);

    QObject::connect(c.selectFullScreenButton, &QPushButton::clicked, view(), [this] { selectFullScreen(); });
    QObject::connect(c.selectApplicationWindowButton, &QPushButton::clicked, view(),
                     [this] { selectApplicationWindow(); });
    QObject::connect(c.selectAreaButton, &QPushButton::clicked, view(), [this] { selectArea(); });
    QObject::connect(c.showAreaButton, &QPushButton::clicked, view(), [this] { showArea(); });
    QObject::connect(c.changeRecordingDestinationButton, &QPushButton::clicked, view(),
                     [this] { selectOutputFileDestination(); });
    QObject::connect(c.postRecordingActionPopup, &QComboBox::activated, view(),
                     [this] { updatePostRecordingAction(); });
    QObject::connect(c.downloadVortiqAudioCaptureButton, &QPushButton::clicked, view(), [] {
        if (const auto &install = PresetViewShell::shared().installAudioCaptureComponent)
            install();
    });
}

void SimpleViewController::applicationAudioLevelsChanged()
{
    if (m_controls.applicationAudioLevelsView)
        m_controls.applicationAudioLevelsView->setValue(static_cast<int>(applicationAudioLevels()));
}

void SimpleViewController::audioInputDeviceLevelsChanged()
{
    if (m_controls.inputDeviceLevelsView)
        m_controls.inputDeviceLevelsView->setValue(static_cast<int>(audioInputDeviceLevels()));
}

// --- Area and folder -------------------------------------------------------------

void SimpleViewController::selectFullScreen() { PresetViewCommands::selectFullScreen(preset(), m_areaWindow); }

void SimpleViewController::selectApplicationWindow()
{
    PresetViewCommands::openAreaSelection(preset(), PresetViewCommands::kSelectWindow);
}

void SimpleViewController::selectArea()
{
    PresetViewCommands::openAreaSelection(preset(), PresetViewCommands::kSelectArea);
}

void SimpleViewController::showArea() { PresetViewCommands::showArea(preset(), m_areaWindow); }

void SimpleViewController::selectOutputFileDestination() { PresetViewCommands::chooseOutputFolder(preset()); }

// --- After recording --------------------------------------------------------------

void SimpleViewController::setupPostRecordingActionPopUp()
{
    QComboBox *popup = m_controls.postRecordingActionPopup;
    const QSignalBlocker blocker(popup);
    popup->clear();
    const auto add = [popup](const QString &title, int tag, const QVariant &object = {}) {
        popup->addItem(title);
        popup->setItemData(popup->count() - 1, tag, kTagRole);
        popup->setItemData(popup->count() - 1, object, kObjectRole);
    };
    add(tr("Do nothing"), kDoNothing);
    popup->insertSeparator(popup->count());
    add(tr("Enter editing mode"), kEnterEditor);
    popup->insertSeparator(popup->count());
    for (const QString &service : PresetViewShell::shared().sharingServiceTitles())
        add(tr("Share to %1").arg(service), kShare, service);
    popup->insertSeparator(popup->count());
    for (const QVariantMap &app : Capabilities::sharedCapabilities().videoEditingApps())
        add(tr("Open with %1").arg(app.value(QStringLiteral("name")).toString()), kOpenWithApp, app);
    selectPostRecordingActionForPreset(preset());
}

void SimpleViewController::selectPostRecordingActionForPreset(const std::shared_ptr<Preset> &shown)
{
    QComboBox *popup = m_controls.postRecordingActionPopup;
    if (!popup)
        return;
    const qint64 action = shown ? static_cast<qint64>(shown->postRecordingAction()) : qint64(kDoNothing);
    QVariant wanted;
    if (action == kOpenWithApp)
        wanted = shown->postRecordAppLocation();
    else if (action == kShare)
        wanted = shown->nsSharingServiceNameToShareTo();
    else if (action != kDoNothing && action != kEnterEditor)
        return;
    for (int i = 0; i < popup->count(); ++i) {
        const QVariant tag = popup->itemData(i, kTagRole);
        if (!tag.isValid() || tag.toInt() != action)
            continue;
        if ((action == kOpenWithApp || action == kShare) && popup->itemData(i, kObjectRole) != wanted)
            continue;
        const QSignalBlocker blocker(popup);
        popup->setCurrentIndex(i);
        return;
    }
}

void SimpleViewController::updatePostRecordingAction()
{
    const PresetPtr shown = preset();
    QComboBox *popup = m_controls.postRecordingActionPopup;
    if (!shown || !popup || popup->currentIndex() < 0)
        return;
    const int tag = popup->currentData(kTagRole).toInt();
    const QVariant object = popup->currentData(kObjectRole);
    shown->setPostRecordingAction(static_cast<quint64>(tag));
    if (tag == kShare)
        shown->setNsSharingServiceNameToShareTo(object.toString());
    else if (tag == kOpenWithApp)
        shown->setPostRecordAppLocation(object.toMap());
}

// --- Life cycle and warnings -------------------------------------------------------

void SimpleViewController::setRepresentedObject(const QVariant &object)
{
    PresetAudioViewController::setRepresentedObject(object);
    if (isViewLoaded())
        selectPostRecordingActionForPreset(preset());
}

void SimpleViewController::setupConstraints()
{
    PresetAudioViewController::setupConstraints();
    m_controls.inputDeviceVolumeLabel->setText(QString());
}

void SimpleViewController::viewWillAppear()
{
    closeWarningNow(m_controls.noAudioWarningLabel);
    PresetAudioViewController::viewWillAppear();
}

void SimpleViewController::hideTheSoundInstallationControls()
{
    m_installShown = false;
    m_controls.downloadVortiqAudioCaptureLabel->setVisible(false);
    m_controls.downloadVortiqAudioCaptureButton->setVisible(false);
}

void SimpleViewController::showTheSoundInstallationControls()
{
    m_installShown = true;
    m_controls.downloadVortiqAudioCaptureLabel->setVisible(true);
    m_controls.downloadVortiqAudioCaptureButton->setVisible(true);
}

void SimpleViewController::updateViewConstraints()
{
    const PresetPtr shown = preset();
    if (shown) {
        if (shown->captureFromDisplay() && !canRecordAppAudioOrDeviceAudio())
            showTheSoundInstallationControls();
        else
            hideTheSoundInstallationControls();
        setWarningShown(m_controls.noAudioWarningLabel, shown->outputFrameRateIsDifferentToCaptureFrameRate());
    }
    PresetAudioViewController::updateViewConstraints();
}
