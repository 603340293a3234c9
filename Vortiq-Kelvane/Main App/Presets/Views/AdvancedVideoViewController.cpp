#include "Presets/Views/AdvancedVideoViewController.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/PresetViewCommands.h"
#include "Presets/Views/PresetViewServices.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Selection/BorderRectWindow.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtGui/QIntValidator>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kVideoSpacing = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kVideoInset = static_cast<int>(UIConstants::kStandardInset);
constexpr int kVideoIndent = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kVideoCustomRateWidth = 40;
const QString kVideoNoAudioKeyPath = QStringLiteral("selection.outputFrameRateIsDifferentToCaptureFrameRate");
const QString kVideoStartPositionKeyPath = QStringLiteral("selection.recordCameraStartPosition");
// Start positions of the camera.
constexpr qint32 kCameraPIP = 0;
constexpr qint32 kCameraFull = 1;
constexpr qint32 kCameraHidden = 2;

QString videoText(const char *text) { return QCoreApplication::translate("AdvancedVideoViewController", text); }

QVBoxLayout *videoSection(QWidget *&section, const QString &name, const QString &heading, QVBoxLayout *column)
{
    section = new QWidget;
    section->setObjectName(name);
    auto *rows = new QVBoxLayout(section);
    rows->setContentsMargins(kVideoInset, kVideoSpacing, kVideoInset, kVideoSpacing);
    rows->setSpacing(kVideoSpacing);
    auto *title = new QLabel(heading);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    rows->addWidget(title);
    column->addWidget(section);
    return rows;
}

QHBoxLayout *videoRow(QVBoxLayout *rows, int indent = kVideoIndent)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(indent, 0, 0, 0);
    row->setSpacing(kVideoSpacing);
    rows->addLayout(row);
    return row;
}

AdvancedVideoViewController::ShortcutTitle shortcutTitle(const Preset *preset, const char *format,
                                                         const QString &shortcut, qint32 position)
{
    return {videoText(format).arg(VortiqKelvanePreferences::stringForShortcut(shortcut)),
            preset && preset->recordCameraStartPosition() == position};
}

void colourWellShows(QPushButton *well, const QColor &colour)
{
    well->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid palette(mid);").arg(colour.name()));
}

} // namespace

AdvancedVideoViewController::AdvancedVideoViewController()
    : m_alive(std::make_shared<bool>(true))
{}

AdvancedVideoViewController::~AdvancedVideoViewController() { *m_alive = false; }

QString AdvancedVideoViewController::sceneClassName() const { return QStringLiteral("AdvancedVideoViewController"); }

QStringList AdvancedVideoViewController::animationKeyPaths() const
{
    return {kVideoNoAudioKeyPath, kVideoStartPositionKeyPath};
}

const plat::PropertyTable *AdvancedVideoViewController::propertyTable() const
{
    static const plat::PropertyTable table = [base = PresetViewController::propertyTable()] {
        plat::PropertyTable t(base);
        t.add<AdvancedVideoViewController>(
            QStringLiteral("cameraShortcutFullPosition"),
            [](const AdvancedVideoViewController &c) { return QVariant(c.cameraShortcutFullPosition().text); });
        t.add<AdvancedVideoViewController>(
            QStringLiteral("cameraShortcutPIPPosition"),
            [](const AdvancedVideoViewController &c) { return QVariant(c.cameraShortcutPIPPosition().text); });
        t.add<AdvancedVideoViewController>(
            QStringLiteral("cameraShortcutHiddenPosition"),
            [](const AdvancedVideoViewController &c) { return QVariant(c.cameraShortcutHiddenPosition().text); });
        t.add<AdvancedVideoViewController>(QStringLiteral("cameraShortcuts"), [](const AdvancedVideoViewController &c) {
            return QVariant(c.cameraShortcuts());
        });
        return t;
    }();
    return &table;
}

AdvancedVideoViewController::ShortcutTitle AdvancedVideoViewController::cameraShortcutFullPosition() const
{
    return shortcutTitle(preset().get(), "%1 - Full Screen", kShortcutCameraFullScreen, kCameraFull);
}

AdvancedVideoViewController::ShortcutTitle AdvancedVideoViewController::cameraShortcutPIPPosition() const
{
    return shortcutTitle(preset().get(), "%1 - Picture In Picture", kShortcutCameraPictureInPicture, kCameraPIP);
}

AdvancedVideoViewController::ShortcutTitle AdvancedVideoViewController::cameraShortcutHiddenPosition() const
{
    return shortcutTitle(preset().get(), "%1 - Hidden", kShortcutCameraHidden, kCameraHidden);
}

QString AdvancedVideoViewController::cameraShortcuts() const
{
    const QColor highlight = QPalette().color(QPalette::Highlight);
    QStringList parts;
    for (const ShortcutTitle &title :
         {cameraShortcutFullPosition(), cameraShortcutPIPPosition(), cameraShortcutHiddenPosition()}) {
        const QString escaped = title.text.toHtmlEscaped();
        parts << (title.highlighted
                      ? QStringLiteral("<span style=\"color:%1\">%2</span>").arg(highlight.name(), escaped)
                      : escaped);
    }
    return parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
}

void AdvancedVideoViewController::announceShortcutTitles()
{
    for (const char *key :
         {"cameraShortcutFullPosition", "cameraShortcutPIPPosition", "cameraShortcutHiddenPosition"}) {
        willChange(QString::fromLatin1(key));
        didChange(QString::fromLatin1(key));
    }
    const Controls &c = m_controls;
    const std::initializer_list<std::pair<QPushButton *, ShortcutTitle>> buttons {
        {c.cameraShortcutFullButton, cameraShortcutFullPosition()},
        {c.cameraShortcutPIPButton, cameraShortcutPIPPosition()},
        {c.cameraShortcutHiddenButton, cameraShortcutHiddenPosition()}};
    for (const auto &[button, title] : buttons) {
        if (!button)
            continue;
        button->setText(title.text);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, title.highlighted ? QPalette().color(QPalette::Highlight)
                                                                 : QPalette().color(QPalette::ButtonText));
        button->setPalette(palette);
        button->setProperty("highlighted", title.highlighted);
    }
}

// --- View ------------------------------------------------------------------------------

void AdvancedVideoViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("AdvancedVideo"));
    setView(view);
    buildControls();
}

void AdvancedVideoViewController::buildControls()
{
    Controls &c = m_controls;
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, kVideoSpacing, 0, 0);
    column->setSpacing(0);

    c.recordFromDisplayRadioButton = new QRadioButton(videoText("Record from display"));
    c.chooseAreaLabel = new QLabel(videoText("Record:"));
    c.chooseAreaLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.selectFullScreenButton = new QPushButton(videoText("Full Screen"));
    c.selectApplicationWindowButton = new QPushButton(videoText("Window"));
    c.selectAreaButton = new QPushButton(videoText("Area"));
    c.recordCameraCheckbox = new QCheckBox(videoText("Record camera"));
    c.recordCameraCheckbox->setLayoutDirection(Qt::RightToLeft);
    c.selectCameraPopup = new QComboBox;
    c.recordiOSRadioButton = new QRadioButton(videoText("Record from iOS device"));
    c.iosDevicesPopup = new QComboBox;
    c.captureFrameRateLabel = new QLabel(videoText("Frame rate:"));
    c.captureFrameRateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The value column: the full-screen button, the camera, iOS and capture
    // frame-rate pop-ups share its leading edge, 8 after the widest of what
    // stands before them (the area caption starts 20 in).
    const int labels = std::max({c.recordiOSRadioButton->sizeHint().width(), c.recordCameraCheckbox->sizeHint().width(),
                                 c.chooseAreaLabel->sizeHint().width() + kVideoInset,
                                 c.captureFrameRateLabel->sizeHint().width()});
    const auto valueGrid = [labels](QVBoxLayout *rows) {
        auto *grid = new QGridLayout;
        grid->setContentsMargins(kVideoIndent, 0, 0, 0);
        grid->setHorizontalSpacing(kVideoSpacing);
        grid->setVerticalSpacing(kVideoSpacing);
        grid->setColumnMinimumWidth(0, labels);
        grid->setColumnStretch(1, 1);
        rows->addLayout(grid);
        return grid;
    };
    const auto valueRow = [](QGridLayout *grid, int row) {
        auto *values = new QHBoxLayout;
        values->setSpacing(kVideoSpacing);
        grid->addLayout(values, row, 1);
        return values;
    };

    QWidget *section = nullptr;
    QVBoxLayout *screen = videoSection(section, QStringLiteral("screenSection"), videoText("Screen"), column);
    c.screenSection = section;
    QGridLayout *screenGrid = valueGrid(screen);
    screenGrid->addWidget(c.recordFromDisplayRadioButton, 0, 0, 1, 2);
    auto *caption = new QHBoxLayout;
    caption->setContentsMargins(kVideoInset, 0, 0, 0);
    caption->addWidget(c.chooseAreaLabel);
    screenGrid->addLayout(caption, 1, 0);
    QHBoxLayout *area = valueRow(screenGrid, 1);
    for (QPushButton *button :
         {c.selectFullScreenButton.data(), c.selectApplicationWindowButton.data(), c.selectAreaButton.data()}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        area->addWidget(button);
    }
    area->addStretch(1);
    screenGrid->addWidget(c.recordCameraCheckbox, 2, 0, Qt::AlignRight | Qt::AlignAbsolute);
    screenGrid->addWidget(c.selectCameraPopup, 2, 1);
    QHBoxLayout *shortcuts = valueRow(screenGrid, 3);
    QFont small = view()->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    c.cameraShortcutFullButton = new QPushButton;
    c.cameraShortcutPIPButton = new QPushButton;
    c.cameraShortcutHiddenButton = new QPushButton;
    for (QPushButton *button :
         {c.cameraShortcutFullButton.data(), c.cameraShortcutPIPButton.data(), c.cameraShortcutHiddenButton.data()}) {
        button->setFont(small);
        button->setFlat(true);
        shortcuts->addWidget(button);
    }
    shortcuts->addStretch(1);
    screenGrid->addWidget(c.recordiOSRadioButton, 4, 0, Qt::AlignLeft);
    screenGrid->addWidget(c.iosDevicesPopup, 4, 1);
    c.lightningCableLabel = new QLabel(videoText("Connect the device with its cable to record its screen."));
    c.lightningCableLabel->setWordWrap(true);
    screenGrid->addWidget(c.lightningCableLabel, 5, 1);

    QVBoxLayout *options = videoSection(section, QStringLiteral("captureOptionsSection"), videoText("Capture Options"),
                                        column);
    c.captureOptionsSection = section;
    QGridLayout *optionsGrid = valueGrid(options);
    c.selectCaptureFrameRatePopup = new QComboBox;
    c.customCaptureFrameRateTextField = new QLineEdit;
    c.customCaptureFrameRateTextField->setFixedWidth(kVideoCustomRateWidth);
    c.customCaptureFrameRateTextField->setValidator(new QIntValidator(1, 9999, c.customCaptureFrameRateTextField));
    c.selectCustomCaptureFrameRatePopup = new QComboBox;
    optionsGrid->addWidget(c.captureFrameRateLabel, 0, 0);
    QHBoxLayout *rate = valueRow(optionsGrid, 0);
    rate->addWidget(c.selectCaptureFrameRatePopup);
    rate->addWidget(c.customCaptureFrameRateTextField, 0, Qt::AlignBottom);
    rate->addWidget(c.selectCustomCaptureFrameRatePopup);
    rate->addStretch(1);
    c.noAudioWarningLabel = new QLabel(
        videoText("No audio is recorded while the output frame rate differs from the capture frame rate."));
    c.noAudioWarningLabel->setWordWrap(true);
    optionsGrid->addWidget(c.noAudioWarningLabel, 1, 0, 1, 2);

    QVBoxLayout *desktop = videoSection(section, QStringLiteral("desktopSection"), videoText("Desktop"), column);
    c.desktopSection = section;
    // The colour well and the choose button share their leading edge.
    auto *backgrounds = new QGridLayout;
    backgrounds->setContentsMargins(kVideoIndent, 0, 0, 0);
    backgrounds->setHorizontalSpacing(kVideoSpacing);
    backgrounds->setVerticalSpacing(kVideoSpacing);
    backgrounds->setColumnStretch(1, 1);
    desktop->addLayout(backgrounds);
    c.changeDesktopBackgroundToNone = new QRadioButton(videoText("Leave the desktop background"));
    backgrounds->addWidget(c.changeDesktopBackgroundToNone, 0, 0, 1, 2);
    c.changeDesktopBackgroundToSolidColor = new QRadioButton(videoText("Replace it by a colour"));
    c.changeDesktopBackgroundToSolidColorColorWell = new QPushButton;
    c.changeDesktopBackgroundToSolidColorColorWell->setFixedSize(50, 24);
    backgrounds->addWidget(c.changeDesktopBackgroundToSolidColor, 1, 0);
    backgrounds->addWidget(c.changeDesktopBackgroundToSolidColorColorWell, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    c.changeDesktopBackgroundToImageCheckbox = new QRadioButton(videoText("Replace it by a picture"));
    c.selectImageButton = new QPushButton(videoText("Choose…"));
    backgrounds->addWidget(c.changeDesktopBackgroundToImageCheckbox, 2, 0);
    backgrounds->addWidget(c.selectImageButton, 2, 1, Qt::AlignLeft);
    c.desktopBackgroundImageLabel = new QLabel;
    videoRow(desktop, kVideoIndent + kVideoInset)->addWidget(c.desktopBackgroundImageLabel);
    c.hideDesktopIconsCheckbox = new QCheckBox(videoText("Hide desktop icons"));
    videoRow(desktop)->addWidget(c.hideDesktopIconsCheckbox);
    c.minimizeWindowsCheckbox = new QCheckBox(videoText("Minimise windows when recording starts"));
    videoRow(desktop)->addWidget(c.minimizeWindowsCheckbox);
    auto *desktopModes = new QButtonGroup(view());
    for (QRadioButton *mode : {c.changeDesktopBackgroundToNone.data(), c.changeDesktopBackgroundToSolidColor.data(),
                               c.changeDesktopBackgroundToImageCheckbox.data()})
        desktopModes->addButton(mode);
    auto *captureModes = new QButtonGroup(view());
    captureModes->addButton(c.recordFromDisplayRadioButton);
    captureModes->addButton(c.recordiOSRadioButton);

    // The show-area button lines up with the area button of the screen
    // section: the summary takes the room up to it.
    QVBoxLayout *summary = videoSection(section, QStringLiteral("summarySection"), videoText("Summary"), column);
    c.summarySection = section;
    auto *summaryRow = new QGridLayout;
    summaryRow->setContentsMargins(kVideoIndent, 0, 0, 0);
    summaryRow->setHorizontalSpacing(kVideoSpacing);
    summaryRow->setColumnMinimumWidth(0, labels + kVideoSpacing + c.selectFullScreenButton->sizeHint().width()
                                             + kVideoSpacing + c.selectApplicationWindowButton->sizeHint().width());
    summaryRow->setColumnStretch(2, 1);
    summary->addLayout(summaryRow);
    c.recordingSummaryLabel = new QLabel;
    c.recordingSummaryLabel->setWordWrap(true);
    c.showAreaButton = new QPushButton(videoText("Show Area"));
    summaryRow->addWidget(c.recordingSummaryLabel, 0, 0);
    summaryRow->addWidget(c.showAreaButton, 0, 1);
    column->addStretch(1);
}

void AdvancedVideoViewController::viewDidLoad()
{
    PresetViewController::viewDidLoad();
    bindControls();
    closeWarningNow(m_controls.noAudioWarningLabel);
    announceShortcutTitles();
}

void AdvancedVideoViewController::bindControls()
{
    Controls &c = m_controls;
    PresetObjectController &controller = presetController();
    Capabilities &capabilities = Capabilities::sharedCapabilities();
    controller.bindChecked(c.recordFromDisplayRadioButton, QStringLiteral("selection.captureFromDisplay"));
    controller.bindChecked(c.recordiOSRadioButton, QStringLiteral("selection.captureFromDisplay"), true);
    controller.bindChecked(c.recordCameraCheckbox, QStringLiteral("selection.recordCameraWithCheck"));
    PresetViewCommands::bindDevicePopup(*this, c.selectCameraPopup, QStringLiteral("selectedCamera"), {},
                                        m_deviceTokens);
    PresetViewCommands::bindDevicePopup(*this, c.iosDevicesPopup, QStringLiteral("selectedIOSDevice"), {},
                                        m_deviceTokens);
    controller.bindPopup(
        c.selectCaptureFrameRatePopup, QStringLiteral("selection.selectedVideoCaptureFrameRate"),
        [&capabilities] { return capabilities.captureFrameRates(); }, QStringLiteral("value"));
    controller.bindText(c.customCaptureFrameRateTextField, QStringLiteral("selection.customVideoCaptureFrameRate"));
    controller.bindEnabled(c.customCaptureFrameRateTextField,
                           QStringLiteral("selection.usingCustomVideoCaptureFrameRate"));
    controller.bindPopup(
        c.selectCustomCaptureFrameRatePopup, QStringLiteral("selection.customVideoCaptureFrameRateFrequency"),
        [&capabilities] { return capabilities.frameRateFrequencies(); }, QStringLiteral("multiplier"));
    controller.bindEnabled(c.selectCustomCaptureFrameRatePopup,
                           QStringLiteral("selection.usingCustomVideoCaptureFrameRate"));
    controller.bindChecked(c.changeDesktopBackgroundToNone, QStringLiteral("selection.changeDesktopBackgroundNone"));
    controller.bindChecked(c.changeDesktopBackgroundToSolidColor,
                           QStringLiteral("selection.changeDesktopBackgroundToSolidColor"));
    controller.bindChecked(c.changeDesktopBackgroundToImageCheckbox,
                           QStringLiteral("selection.changeDesktopBackgroundToImage"));
    controller.bind(c.changeDesktopBackgroundToSolidColorColorWell,
                    {QStringLiteral("selection.desktopBackgroundSolidColor")}, [this] {
                        if (const PresetPtr shown = preset())
                            colourWellShows(m_controls.changeDesktopBackgroundToSolidColorColorWell,
                                            shown->desktopBackgroundSolidColor());
                    });
    controller.bindLabel(c.desktopBackgroundImageLabel, QStringLiteral("selection.desktopBackgroundDescription"));
    controller.bindChecked(c.hideDesktopIconsCheckbox, QStringLiteral("selection.hideDesktopIcons"));
    controller.bindChecked(c.minimizeWindowsCheckbox, QStringLiteral("selection.minimizeWindowsWhenStartingRecording"));
    controller.bindLabel(c.recordingSummaryLabel, QStringLiteral("selection.summary"));

    QObject::connect(c.selectFullScreenButton, &QPushButton::clicked, view(), [this] { selectFullScreen(); });
    QObject::connect(c.selectApplicationWindowButton, &QPushButton::clicked, view(),
                     [this] { selectApplicationWindow(); });
    QObject::connect(c.selectAreaButton, &QPushButton::clicked, view(), [this] { selectArea(); });
    QObject::connect(c.showAreaButton, &QPushButton::clicked, view(), [this] { showArea(); });
    QObject::connect(c.selectImageButton, &QPushButton::clicked, view(), [this] { selectDesktopBackgroundImage(); });
    QObject::connect(c.changeDesktopBackgroundToImageCheckbox, &QRadioButton::clicked, view(),
                     [this] { setChangeDesktopBackground(); });
    QObject::connect(c.changeDesktopBackgroundToSolidColorColorWell, &QPushButton::clicked, view(), [this] {
        const PresetPtr shown = preset();
        if (!shown)
            return;
        if (const auto colour = PresetViewShell::shared().askForColour(shown->desktopBackgroundSolidColor()))
            shown->setDesktopBackgroundSolidColor(*colour);
    });
    const std::initializer_list<std::pair<QPushButton *, qint32>> positions {
        {c.cameraShortcutFullButton, kCameraFull},
        {c.cameraShortcutPIPButton, kCameraPIP},
        {c.cameraShortcutHiddenButton, kCameraHidden}};
    for (const auto &[button, position] : positions)
        QObject::connect(button, &QPushButton::clicked, view(), [this, position = position] {
            if (const PresetPtr shown = preset())
                shown->setRecordCameraStartPosition(position);
        });
}

// --- Life cycle ---------------------------------------------------------------------------

void AdvancedVideoViewController::viewWillAppear()
{
    closeWarningNow(m_controls.noAudioWarningLabel);
    PresetViewController::viewWillAppear();
    const std::weak_ptr<bool> alive = m_alive;
    const auto later = [this, alive] {
        Serializer::asyncOnMain([this, alive] {
            if (const auto live = alive.lock(); live && *live)
                announceShortcutTitles();
        });
    };
    m_startPositionObservation = presetController().observe(kVideoStartPositionKeyPath, later);
    plat::UserDefaults &defaults = plat::UserDefaults::standardUserDefaults();
    m_shortcutTokens.clear();
    for (const QString &shortcut : {kShortcutCameraFullScreen, kShortcutCameraPictureInPicture, kShortcutCameraHidden})
        m_shortcutTokens.push_back(defaults.observe(
            VortiqKelvanePreferences::keyForKeyPath(VortiqKelvanePreferences::keyPathForShortcut(shortcut)),
            plat::ObservingOption::New, [later](const plat::KeyValueChange &) { later(); }));
    announceShortcutTitles();
}

void AdvancedVideoViewController::viewWillDisappear()
{
    if (m_startPositionObservation)
        presetController().removeObservation(m_startPositionObservation);
    m_startPositionObservation = 0;
    m_shortcutTokens.clear();
    PresetViewController::viewWillDisappear();
}

void AdvancedVideoViewController::updateViewConstraints()
{
    if (const PresetPtr shown = preset())
        setWarningShown(m_controls.noAudioWarningLabel, shown->outputFrameRateIsDifferentToCaptureFrameRate());
    PresetViewController::updateViewConstraints();
}

// --- Actions ------------------------------------------------------------------------------

void AdvancedVideoViewController::selectFullScreen() { PresetViewCommands::selectFullScreen(preset(), m_areaWindow); }

void AdvancedVideoViewController::selectApplicationWindow()
{
    PresetViewCommands::openAreaSelection(preset(), PresetViewCommands::kSelectWindow);
}

void AdvancedVideoViewController::selectArea()
{
    PresetViewCommands::openAreaSelection(preset(), PresetViewCommands::kSelectArea);
}

void AdvancedVideoViewController::showArea() { PresetViewCommands::showArea(preset(), m_areaWindow); }

void AdvancedVideoViewController::selectDesktopBackgroundImage()
{
    const PresetPtr shown = preset();
    if (!shown)
        return;
    const auto current = shown->desktopBackground();
    const QString startFolder = current ? QFileInfo(current->path()).absolutePath() : QString();
    const std::optional<QString> chosen = PresetViewShell::shared().askForImage(
        startFolder, videoText("Choose desktop background"), videoText("Choose"));
    if (chosen) {
        plat::ErrorPtr error;
        const auto picture = BookmarkablePath::bookmarkablePathFromString(*chosen, &error);
        if (picture && picture->isValid()) {
            shown->setDesktopBackground(picture);
        } else {
            if (!error)
                error = plat::Error::make(QStringLiteral("BookmarkablePath"), 1,
                                          videoText("The picture “%1” cannot be used.").arg(*chosen));
            PresetViewShell::shared().showError(error);
        }
    }
    if (!shown->desktopBackground())
        shown->setChangeDesktopBackgroundNone(true);
}

void AdvancedVideoViewController::setChangeDesktopBackground()
{
    const PresetPtr shown = preset();
    if (shown && shown->changeDesktopBackgroundToImage() && !shown->desktopBackground())
        selectDesktopBackgroundImage();
}
