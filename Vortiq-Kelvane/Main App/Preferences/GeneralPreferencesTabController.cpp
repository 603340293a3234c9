#include "Preferences/GeneralPreferencesTabController.h"

#include "Preferences/LoggingPreferencesTabController.h"
#include "Preferences/SoftwareUpdatePreferencesTabController.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Utilities/Views/NonFocusingColorWell.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/SegmentArchiveValues.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include <QtCore/QEvent>
#include <QtGui/QIntValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

plat::UserDefaults &settings() { return plat::UserDefaults::standardUserDefaults(); }

// The low-space threshold is shown and chosen in whole gigabytes.
constexpr qint64 kBytesPerGigabyte = 1000LL * 1000 * 1000;
constexpr int kLowSpaceMinimumGigabytes = 1;
constexpr int kLowSpaceMaximumGigabytes = 100;

// Opens a colour chooser when the well is clicked.
class ColorWellClicks : public QObject
{
public:
    ColorWellClicks(NonFocusingColorWell *well, std::function<void(const QColor &)> chosen)
        : QObject(well)
        , m_well(well)
        , m_chosen(std::move(chosen))
    {
        well->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_well && event->type() == QEvent::MouseButtonRelease) {
            auto *dialog = new QColorDialog(m_well->color(), m_well->window());
            dialog->setObjectName(QStringLiteral("captureGuideColorChooser"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setOption(QColorDialog::ShowAlphaChannel);
            QObject::connect(dialog, &QColorDialog::colorSelected, m_well, [this](const QColor &colour) {
                m_well->setColor(colour);
                m_chosen(colour);
            });
            dialog->open();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    NonFocusingColorWell *m_well;
    std::function<void(const QColor &)> m_chosen;
};

const QString kPreviewDeviceRole = QStringLiteral("deviceUID");

} // namespace

GeneralPreferencesTabController::GeneralPreferencesTabController(std::function<void()> updateCaptureGuide)
    : m_updateCaptureGuide(std::move(updateCaptureGuide))
{}

GeneralPreferencesTabController::~GeneralPreferencesTabController()
{
    *m_alive = false;
    plat::NotificationCenter::removeObserver(m_devicesToken);
    m_settingTokens.clear();
}

QString GeneralPreferencesTabController::sceneClassName() const
{
    return QStringLiteral("GeneralPreferencesTabController");
}

// --- Derived properties ------------------------------------------------------------

std::vector<std::shared_ptr<AudioDevice>> GeneralPreferencesTabController::outputDevices()
{
    std::vector<std::shared_ptr<AudioDevice>> devices = AudioDevice::outputDevices();
    if (const auto capture = AudioDevice::designatedApplicationAudioDevice())
        devices.erase(std::remove_if(devices.begin(), devices.end(),
                                     [&](const auto &device) { return device && device->isEqual(capture.get()); }),
                      devices.end());
    devices.erase(
        std::remove_if(devices.begin(), devices.end(),
                       [](const auto &device) { return !device || device->isApplicationAudioCaptureDevice(); }),
        devices.end());
    if (const auto proxy = AudioDevice::proxiedDefaultSystemOutput())
        devices.insert(devices.begin(), proxy);
    return devices;
}

std::shared_ptr<AudioDevice> GeneralPreferencesTabController::previewOutputDevice()
{
    return VortiqKelvanePreferences::previewOutputDevice();
}

void GeneralPreferencesTabController::setPreviewOutputDevice(const std::shared_ptr<AudioDevice> &device)
{
    VortiqKelvanePreferences::setPreviewOutputDevice(device);
}

QString GeneralPreferencesTabController::captureGuideWidthDescription()
{
    return QStringLiteral("%1px").arg(VortiqKelvanePreferences::defaultController().captureGuideWidth());
}

// --- Views -------------------------------------------------------------------------

QLabel *GeneralPreferencesTabController::heading(const QString &text)
{
    auto *label = new QLabel(text, view());
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QCheckBox *GeneralPreferencesTabController::checkbox(const QString &title, const QString &key)
{
    auto *box = new QCheckBox(title, view());
    box->setObjectName(key);
    QObject::connect(box, &QCheckBox::toggled, box, [key](bool on) { settings().setBool(on, key); });
    m_checkboxes.emplace_back(key, box);
    return box;
}

NonFocusingColorWell *GeneralPreferencesTabController::colorWell(const QString &key)
{
    auto *well = new NonFocusingColorWell(view());
    well->setObjectName(key);
    well->setFixedSize(50, 24);
    new ColorWellClicks(
        well, [key](const QColor &colour) { settings().setObject(SegmentArchiveValues::archivedColour(colour), key); });
    m_wells.emplace_back(key, well);
    return well;
}

QCheckBox *GeneralPreferencesTabController::checkboxForSetting(const QString &key) const
{
    for (const auto &[setting, box] : m_checkboxes)
        if (setting == key)
            return box.data();
    return nullptr;
}

void GeneralPreferencesTabController::loadView()
{
    setView(new QWidget);
    const auto tr = [](const char *text) { return QObject::tr(text); };

    // Audio.
    QLabel *audioHeading = heading(tr("Audio"));
    auto *previewLabel = new QLabel(tr("Preview audio through:"), view());
    m_popupPreviewDevice = new QComboBox(view());
    QObject::connect(m_popupPreviewDevice.data(), &QComboBox::activated, view(), [this](int index) {
        const QString uid = m_popupPreviewDevice->itemData(index).toString();
        for (const auto &device : outputDevices())
            if (device->deviceUID() == uid) {
                setPreviewOutputDevice(device);
                break;
            }
    });
    QCheckBox *switchBack = checkbox(tr("Switch the sound output back when the window closes"),
                                     kShouldSwitchBackAudioOnWindowClose);

    // Storage.
    QLabel *storageHeading = heading(tr("Storage"));
    auto *lowSpaceLabel = new QLabel(tr("Stop recording when free disk space falls below:"), view());
    m_lowSpaceSlider = new QSlider(Qt::Horizontal, view());
    m_lowSpaceSlider->setRange(kLowSpaceMinimumGigabytes, kLowSpaceMaximumGigabytes);
    m_lowSpaceLabel = new QLabel(view());
    QObject::connect(m_lowSpaceSlider.data(), &QSlider::valueChanged, view(), [this](int gigabytes) {
        VortiqKelvanePreferences::defaultController().setStopRecordingWhenLowOnSpaceThreshold(quint64(gigabytes)
                                                                                              * kBytesPerGigabyte);
        showLowSpaceThreshold();
    });
    QCheckBox *savePeriodically = checkbox(tr("Save the recording periodically, every"), kSaveMovieFragments);
    m_savePeriodicallyTimeText = new QLineEdit(view());
    m_savePeriodicallyTimeText->setFixedWidth(50);
    m_savePeriodicallyTimeText->setValidator(new QIntValidator(1, 3600, m_savePeriodicallyTimeText.data()));
    QObject::connect(m_savePeriodicallyTimeText.data(), &QLineEdit::editingFinished, view(), [this] {
        bool ok = false;
        const qint64 seconds = m_savePeriodicallyTimeText->text().toLongLong(&ok);
        if (ok && seconds > 0)
            settings().setInteger(seconds, kSaveMovieFragmentsTimeInSeconds);
        else
            m_savePeriodicallyTimeText->setText(
                QString::number(settings().integerForKey(kSaveMovieFragmentsTimeInSeconds)));
    });
    auto *secondsLabel = new QLabel(tr("seconds"), view());

    // Usage statistics.
    QLabel *statisticsHeading = heading(tr("Usage Statistics"));
    QCheckBox *statistics = checkbox(tr("Send anonymous usage statistics"), kAllowStatisticsCollection);
    auto *statisticsDescription = new QLabel(
        tr("Statistics tell which features are used; they never contain your recordings."), view());
    statisticsDescription->setWordWrap(true);
    m_statisticsViews = {statisticsHeading, statistics, statisticsDescription};

    // Capture guide.
    QLabel *guideHeading = heading(tr("Capture Guide"));
    QCheckBox *guideBefore = checkbox(tr("Show the capture guide before recording"), kShowCaptureGuideBeforeRecording);
    QCheckBox *guideDuring = checkbox(tr("Show the capture guide during recording"), kShowCaptureGuideDuringRecording);
    auto *widthLabel = new QLabel(tr("Width:"), view());
    m_captureGuideWidthSlider = new QSlider(Qt::Horizontal, view());
    m_captureGuideWidthSlider->setRange(int(kMinCaptureGuideWidth), int(kMaxCaptureGuideWidth));
    m_captureGuideWidthSlider->setPageStep(1);
    m_captureGuideWidthSlider->setFixedWidth(100);
    QObject::connect(m_captureGuideWidthSlider.data(), &QSlider::valueChanged, view(),
                     [](int width) { settings().setInteger(width, kCaptureGuideWidth); });
    m_captureGuideWidthPixelLabel = new QLabel(view());
    auto *idleLabel = new QLabel(tr("Idle colour:"), view());
    m_idleWell = colorWell(kCaptureGuideColorIdle);
    auto *pausedLabel = new QLabel(tr("Paused colour:"), view());
    m_pausedWell = colorWell(kCaptureGuideColorPaused);
    auto *recordingLabel = new QLabel(tr("Recording colour:"), view());
    m_recordingWell = colorWell(kCaptureGuideColorRecording);
    m_guideLabels = {widthLabel, idleLabel, pausedLabel, recordingLabel};

    // Other.
    QLabel *otherHeading = heading(tr("Other"));
    QCheckBox *menuBar = checkbox(tr("Show the recording status in the menu bar"), kShowStatusInMenuBar);
    QCheckBox *animations = checkbox(tr("Switch modes without animation"), kDisableModeSwitchingAnimations);
    QCheckBox *beep = checkbox(tr("Beep during the countdown"), kPlayCountdownSounds);
    QCheckBox *cameraQuality = checkbox(tr("Manage the camera quality automatically"),
                                        kAutomaticallyManageCameraQuality);
    QCheckBox *colourCorrection = checkbox(tr("Correct colours"), kEnableColorCorrection);

    m_rows = {
        {audioHeading, {previewLabel, m_popupPreviewDevice.data()}},
        {nullptr, {switchBack}},
        {storageHeading, {lowSpaceLabel}},
        {nullptr, {m_lowSpaceSlider.data(), m_lowSpaceLabel.data()}},
        {nullptr, {savePeriodically, m_savePeriodicallyTimeText.data(), secondsLabel}},
        {statisticsHeading, {statistics}},
        {nullptr, {statisticsDescription}},
        {guideHeading, {guideBefore}},
        {nullptr, {guideDuring}},
        {nullptr, {widthLabel, m_captureGuideWidthSlider.data(), m_captureGuideWidthPixelLabel.data()}},
        {nullptr, {idleLabel, m_idleWell.data()}},
        {nullptr, {pausedLabel, m_pausedWell.data()}},
        {nullptr, {recordingLabel, m_recordingWell.data()}},
        {otherHeading, {menuBar}},
        {nullptr, {animations}},
        {nullptr, {beep}},
        {nullptr, {cameraQuality}},
        {nullptr, {colourCorrection}},
    };
    if (!showStatisticsCollectionOptions()) {
        for (QWidget *statisticsView : m_statisticsViews)
            statisticsView->hide();
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                    [this](const Row &row) {
                                        return std::find(m_statisticsViews.begin(), m_statisticsViews.end(),
                                                         row.parts.front())
                                               != m_statisticsViews.end();
                                    }),
                     m_rows.end());
    }
    refreshFromStore();
}

void GeneralPreferencesTabController::viewDidLoad()
{
    BasePreferencesTabController::viewDidLoad();
    std::weak_ptr<bool> alive = m_alive;
    m_devicesToken = plat::NotificationCenter::defaultCenter().addObserver(
        kAudioDevicesChanged, {}, [this, alive](const plat::Notification &) {
            plat::DispatchQueue::main()->async([this, alive] {
                if (const auto stillHere = alive.lock(); stillHere && *stillHere)
                    audioDevicesChanged();
            });
        });
}

void GeneralPreferencesTabController::audioDevicesChanged() { reloadPreviewDevices(); }

void GeneralPreferencesTabController::reloadPreviewDevices()
{
    QComboBox *popup = m_popupPreviewDevice.data();
    if (!popup)
        return;
    const QSignalBlocker quiet(popup);
    popup->clear();
    const std::shared_ptr<AudioDevice> selected = previewOutputDevice();
    for (const auto &device : outputDevices()) {
        popup->addItem(device->deviceName(), device->deviceUID());
        if (selected && device->isEqual(selected.get()))
            popup->setCurrentIndex(popup->count() - 1);
    }
}

void GeneralPreferencesTabController::showLowSpaceThreshold()
{
    const quint64 bytes = VortiqKelvanePreferences::defaultController().stopRecordingWhenLowOnSpaceThreshold();
    m_lowSpaceLabel->setText(QObject::tr("%1 GB").arg(double(bytes) / double(kBytesPerGigabyte), 0, 'g', 3));
}

void GeneralPreferencesTabController::refreshFromStore()
{
    for (const auto &[key, box] : m_checkboxes) {
        const QSignalBlocker quiet(box.data());
        box->setChecked(settings().boolForKey(key));
    }
    for (const auto &[key, well] : m_wells)
        well->setColor(SegmentArchiveValues::unarchivedColour(settings().dataForKey(key)));
    VortiqKelvanePreferences &preferences = VortiqKelvanePreferences::defaultController();
    {
        const QSignalBlocker quiet(m_lowSpaceSlider.data());
        m_lowSpaceSlider->setValue(
            int(std::clamp<quint64>(preferences.stopRecordingWhenLowOnSpaceThreshold() / quint64(kBytesPerGigabyte),
                                    kLowSpaceMinimumGigabytes, kLowSpaceMaximumGigabytes)));
    }
    showLowSpaceThreshold();
    m_savePeriodicallyTimeText->setText(QString::number(settings().integerForKey(kSaveMovieFragmentsTimeInSeconds)));
    {
        const QSignalBlocker quiet(m_captureGuideWidthSlider.data());
        m_captureGuideWidthSlider->setValue(int(preferences.captureGuideWidth()));
    }
    m_captureGuideWidthPixelLabel->setText(captureGuideWidthDescription());
    reloadPreviewDevices();
}

void GeneralPreferencesTabController::captureGuideSettingChanged()
{
    // The controls (the width's label among them) follow the change, also
    // one made elsewhere.
    refreshFromStore();
    if (m_updateCaptureGuide)
        m_updateCaptureGuide();
}

void GeneralPreferencesTabController::viewWillAppear()
{
    BasePreferencesTabController::viewWillAppear();
    refreshFromStore();
    m_settingTokens.clear();
    std::weak_ptr<bool> alive = m_alive;
    const QString guideKeys[] = {
        kShowCaptureGuideBeforeRecording, kShowCaptureGuideDuringRecording, kCaptureGuideWidth,
        kCaptureGuideColorIdle,           kCaptureGuideColorPaused,         kCaptureGuideColorRecording};
    for (const QString &key : guideKeys) {
        // Observers run on the thread that changed the setting.
        m_settingTokens.push_back(
            settings().observe(key, plat::ObservingOption::New, [this, alive](const plat::KeyValueChange &) {
                plat::DispatchQueue::main()->async([this, alive] {
                    if (const auto stillHere = alive.lock(); stillHere && *stillHere && !m_settingTokens.empty())
                        captureGuideSettingChanged();
                });
            }));
    }
}

void GeneralPreferencesTabController::viewDidDisappear()
{
    m_settingTokens.clear();
    settings().synchronize();
    BasePreferencesTabController::viewDidDisappear();
}

void GeneralPreferencesTabController::setupConstraints()
{
    using A = LayoutAttribute;
    using R = LayoutRelation;
    const double s = UIConstants::standardSpacing();
    const double i = UIConstants::standardInset();
    const double indent = UIConstants::controlIndent();
    QWidget *container = view();
    const auto make = [](QWidget *a, A attribute, R relation, QWidget *b, A other, double constant = 0) {
        return LayoutConstraint::constraintWithItem(a, attribute, relation, b, other, 1.0, constant);
    };
    LayoutConstraintList made;
    // The capture guide's labels form one column as wide as its widest label.
    int labelWidth = 0;
    for (QLabel *label : m_guideLabels)
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QLabel *label : m_guideLabels)
        made.push_back(LayoutConstraint::constraintWithItem(label, A::Width, R::Equal, nullptr, A::NotAnAttribute, 1.0,
                                                            labelWidth));
    QWidget *previousRow = nullptr;
    QWidget *sectionHeading = nullptr;
    for (const Row &row : m_rows) {
        QWidget *first = row.parts.front();
        if (row.heading) {
            sectionHeading = row.heading;
            made.push_back(make(row.heading, A::Leading, R::Equal, container, A::Leading, i));
            made.push_back(previousRow ? make(row.heading, A::Top, R::Equal, previousRow, A::Bottom, i)
                                       : make(row.heading, A::Top, R::Equal, container, A::Top, i));
            previousRow = row.heading;
        }
        made.push_back(make(first, A::Top, R::Equal, previousRow, A::Bottom, s));
        made.push_back(make(first, A::Leading, R::Equal, sectionHeading, A::Leading, indent));
        QWidget *before = first;
        QWidget *tallest = first;
        for (std::size_t part = 1; part < row.parts.size(); ++part) {
            QWidget *next = row.parts[part];
            made.push_back(make(next, A::Leading, R::Equal, before, A::Trailing, s));
            made.push_back(make(next, A::CenterY, R::Equal, first, A::CenterY));
            if (next->sizeHint().height() > tallest->sizeHint().height())
                tallest = next;
            before = next;
        }
        made.push_back(make(before, A::Trailing, R::LessThanOrEqual, container, A::Trailing, -i));
        previousRow = tallest;
    }
    made.push_back(make(previousRow, A::Bottom, R::Equal, container, A::Bottom, -i));
    LayoutConstraint::activateConstraints(made);
    BasePreferencesTabController::setupConstraints();
}

// --- PreferencesWindowController ----------------------------------------------------

const QString PreferencesWindowController::kFrameAutosaveName = QStringLiteral("prefsWindow");
const QString PreferencesWindowController::kWindowIdentifier = QStringLiteral("preferences");

PreferencesWindowController::PreferencesWindowController(std::shared_ptr<PreferencesTabViewController> tabs)
    : m_tabs(std::move(tabs))
{
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(kWindowIdentifier);
    window->setWindowTitle(QObject::tr("Preferences"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs->view());
    m_window = window;
}

PreferencesWindowController::~PreferencesWindowController() { delete m_window.data(); }

std::unique_ptr<PreferencesWindowController> PreferencesWindowController::makeDefault(
    std::function<void()> updateCaptureGuide, ShortcutPreferencesTabController::Hooks shortcuts)
{
    std::vector<PreferencesTabViewController::TabViewItem> items {
        {QStringLiteral("general"), QObject::tr("General"),
         std::make_shared<GeneralPreferencesTabController>(std::move(updateCaptureGuide))},
        {QStringLiteral("shortcuts"), QObject::tr("Shortcuts"),
         std::make_shared<ShortcutPreferencesTabController>(std::move(shortcuts))},
        {QStringLiteral("update"), QObject::tr("Software Update"),
         std::make_shared<SoftwareUpdatePreferencesTabController>()},
        {QStringLiteral("warnings"), QObject::tr("Warnings"), std::make_shared<WarningsPreferencesTabController>()},
        {QStringLiteral("logging"), QObject::tr("Logging"), std::make_shared<LoggingPreferencesTabController>()},
    };
    return std::make_unique<PreferencesWindowController>(
        std::make_shared<PreferencesTabViewController>(std::move(items)));
}

void PreferencesWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void PreferencesWindowController::close()
{
    settings().synchronize();
    m_window->close();
}
