#include "Presets/Views/AdvancedOutputViewController.h"
#include "Presets/Views/OutputFileNameViewController.h"

#include "Models/FileNameToken.h"
#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/PresetViewCommands.h"
#include "Presets/Views/PresetViewServices.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/PropertyTable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtGui/QIntValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kOutputSpacing = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kOutputInset = static_cast<int>(UIConstants::kStandardInset);
constexpr int kOutputIndent = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kPathMaximumWidth = 400;
constexpr int kCustomRateWidth = 40;
constexpr int kQualitySliderWidth = 200;
const QString kOutputNoAudioKeyPath = QStringLiteral("selection.outputFrameRateIsDifferentToCaptureFrameRate");

QString outputText(const char *text) { return QCoreApplication::translate("AdvancedOutputViewController", text); }

QLabel *outputHeading(const QString &text)
{
    auto *heading = new QLabel(text);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    return heading;
}

// One section: a heading, then rows of a right-aligned label and its controls.
struct OutputSection
{
    QWidget *widget;
    QGridLayout *grid;
    int row = 1;

    OutputSection(const QString &name, const QString &heading, QVBoxLayout *column)
        : widget(new QWidget)
        , grid(new QGridLayout(widget))
    {
        widget->setObjectName(name);
        grid->setContentsMargins(kOutputInset, kOutputSpacing, kOutputInset, kOutputSpacing);
        grid->setHorizontalSpacing(kOutputSpacing);
        grid->setVerticalSpacing(kOutputSpacing);
        grid->addWidget(outputHeading(heading), 0, 0, 1, 2);
        grid->setColumnStretch(1, 1);
        column->addWidget(widget);
    }
    QHBoxLayout *addRow(const QString &label, int labelWidth)
    {
        auto *caption = new QLabel(label);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setMinimumWidth(labelWidth);
        caption->setContentsMargins(kOutputIndent, 0, 0, 0);
        auto *controls = new QHBoxLayout;
        controls->setSpacing(kOutputSpacing);
        grid->addWidget(caption, row, 0, Qt::AlignRight | Qt::AlignBaseline);
        grid->addLayout(controls, row, 1);
        ++row;
        return controls;
    }
    void addUnder(QWidget *widget)
    {
        grid->addWidget(widget, row, 1);
        ++row;
    }
};

QString bitRateName(qint64 bitsPerSecond)
{
    return bitsPerSecond == 0 ? outputText("Not applicable") : outputText("%1 kbps").arg(bitsPerSecond / 1000);
}

QString sampleRateName(qint64 rate) { return outputText("%1 kHz").arg(QLocale().toString(rate / 1000.0, 'g', 4)); }

} // namespace

AdvancedOutputViewController::AdvancedOutputViewController()
    : m_alive(std::make_shared<bool>(true))
{}

AdvancedOutputViewController::~AdvancedOutputViewController() { *m_alive = false; }

QString AdvancedOutputViewController::sceneClassName() const { return QStringLiteral("AdvancedOutputViewController"); }

QStringList AdvancedOutputViewController::animationKeyPaths() const { return {kOutputNoAudioKeyPath}; }

const plat::PropertyTable *AdvancedOutputViewController::propertyTable() const
{
    static const plat::PropertyTable table = [base = PresetViewController::propertyTable()] {
        plat::PropertyTable t(base);
        t.add<AdvancedOutputViewController>(
            QStringLiteral("videoCodecsForCurrentPreset"),
            [](const AdvancedOutputViewController &c) { return QVariant::fromValue(c.videoCodecsForCurrentPreset()); });
        t.add<AdvancedOutputViewController>(
            QStringLiteral("audioFormatTypes"),
            [](const AdvancedOutputViewController &c) { return QVariant::fromValue(c.audioFormatTypes()); });
        t.add<AdvancedOutputViewController>(
            QStringLiteral("audioFormatSampleRates"),
            [](const AdvancedOutputViewController &c) { return QVariant::fromValue(c.audioFormatSampleRates()); });
        t.add<AdvancedOutputViewController>(
            QStringLiteral("audioFormatBitRates"),
            [](const AdvancedOutputViewController &c) { return QVariant::fromValue(c.audioFormatBitRates()); });
        return t;
    }();
    return &table;
}

// --- Lists -------------------------------------------------------------------------

QList<QVariantMap> AdvancedOutputViewController::videoCodecsForCurrentPreset() const
{
    const PresetPtr shown = preset();
    return shown ? Capabilities::sharedCapabilities().videoCodecsForPreset(*shown)
                 : Capabilities::sharedCapabilities().videoCodecs();
}

QList<QVariantMap> AdvancedOutputViewController::audioFormatTypes() const
{
    QList<QVariantMap> rows;
    const PresetPtr shown = preset();
    if (!shown)
        return rows;
    const auto formats = Capabilities::sharedCapabilities().outputAudioFormatsForPreset(*shown);
    for (std::size_t i = 0; i < formats.size(); ++i)
        rows << QVariantMap {{QStringLiteral("name"), formats[i]->formatName()}, {QStringLiteral("index"), qint64(i)}};
    return rows;
}

QList<qint64> AdvancedOutputViewController::audioFormatSampleRates() const
{
    const PresetPtr shown = preset();
    const auto format = shown ? shown->outputAudioEncodingFormat() : nullptr;
    return format ? Capabilities::sharedCapabilities().outputAudioSampleRatesForFormat(*format) : QList<qint64>();
}

QList<qint64> AdvancedOutputViewController::audioFormatBitRates() const
{
    const PresetPtr shown = preset();
    return shown ? Capabilities::sharedCapabilities().outputAudioBitRatesForPreset(*shown) : QList<qint64>();
}

void AdvancedOutputViewController::updateAudioFormatDependencies()
{
    for (const char *key :
         {"audioFormatTypes", "audioFormatSampleRates", "audioFormatBitRates", "videoCodecsForCurrentPreset"}) {
        willChange(QString::fromLatin1(key));
        didChange(QString::fromLatin1(key));
    }
    reloadAudioPopups();
}

// --- View ------------------------------------------------------------------------------

void AdvancedOutputViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("AdvancedOutput"));
    setView(view);
    buildControls();
}

void AdvancedOutputViewController::buildControls()
{
    Controls &c = m_controls;
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, kOutputSpacing, 0, 0);
    column->setSpacing(0);
    // One label column across the three sections.
    const QStringList captions {outputText("Destination:"), outputText("File name:"),    outputText("Format:"),
                                outputText("Codec:"),       outputText("Frame rate:"),   outputText("Size:"),
                                outputText("Quality:"),     outputText("Audio format:"), outputText("Channels:")};
    int labelWidth = 0;
    for (const QString &caption : captions)
        labelWidth = std::max(labelWidth, QLabel(caption).sizeHint().width() + kOutputIndent);

    OutputSection file(QStringLiteral("outputFileSection"), outputText("Output File"), column);
    c.outputFileSection = file.widget;
    QHBoxLayout *destination = file.addRow(captions[0], labelWidth);
    c.outputFilePathLabel = new QLabel;
    c.outputFilePathLabel->setMaximumWidth(kPathMaximumWidth);
    c.changeOutputFileDestinationButton = new QPushButton(outputText("Change…"));
    destination->addWidget(c.outputFilePathLabel, 1);
    destination->addWidget(c.changeOutputFileDestinationButton);
    QHBoxLayout *name = file.addRow(captions[1], labelWidth);
    c.outputFileNamePathLabel = new QLabel;
    c.outputFileNamePathLabel->setMaximumWidth(kPathMaximumWidth);
    c.configureOutputFileNameButton = new QPushButton(outputText("Configure…"));
    name->addWidget(c.outputFileNamePathLabel, 1);
    name->addWidget(c.configureOutputFileNameButton);
    c.changeOutputFileDestinationButton->setMinimumWidth(c.configureOutputFileNameButton->sizeHint().width());
    c.configureOutputFileNameButton->setMinimumWidth(c.changeOutputFileDestinationButton->sizeHint().width());
    QHBoxLayout *container = file.addRow(captions[2], labelWidth);
    c.outputContainerQuicktime = new QRadioButton(outputText("QuickTime movie (.mov)"));
    c.outputContainerMPEG4 = new QRadioButton(outputText("MPEG-4 (.mp4)"));
    container->addWidget(c.outputContainerQuicktime);
    container->addWidget(c.outputContainerMPEG4);
    container->addStretch(1);

    OutputSection video(QStringLiteral("videoFormatSection"), outputText("Video Format"), column);
    c.videoFormatSection = video.widget;
    QHBoxLayout *codec = video.addRow(captions[3], labelWidth);
    c.selectVideoCodecPopup = new QComboBox;
    c.videoCodecDescription = new QLabel;
    codec->addWidget(c.selectVideoCodecPopup);
    codec->addWidget(c.videoCodecDescription, 1);
    QHBoxLayout *rate = video.addRow(captions[4], labelWidth);
    c.selectVideoFrameRatePopup = new QComboBox;
    c.customVideoFrameRateTextField = new QLineEdit;
    c.customVideoFrameRateTextField->setFixedWidth(kCustomRateWidth);
    c.selectCustomVideoFrameRatePopup = new QComboBox;
    rate->addWidget(c.selectVideoFrameRatePopup);
    rate->addWidget(c.customVideoFrameRateTextField, 0, Qt::AlignBottom);
    rate->addWidget(c.selectCustomVideoFrameRatePopup);
    rate->addStretch(1);
    c.videoFrameRateDescriptionLabel = new QLabel;
    c.videoFrameRateDescriptionLabel->setWordWrap(true);
    video.addUnder(c.videoFrameRateDescriptionLabel);
    QHBoxLayout *size = video.addRow(captions[5], labelWidth);
    c.selectVideoSizePopup = new QComboBox;
    c.videoSizeDescriptionLabel = new QLabel;
    size->addWidget(c.selectVideoSizePopup);
    size->addWidget(c.videoSizeDescriptionLabel, 1);
    c.retinaIfAvailable = new QCheckBox(outputText("Use full resolution where available"));
    video.addUnder(c.retinaIfAvailable);
    c.automaticReencoding = new QCheckBox(outputText("Re-encode automatically after recording"));
    video.addUnder(c.automaticReencoding);
    QHBoxLayout *quality = video.addRow(captions[6], labelWidth);
    c.videoQualitySlider = new QSlider(Qt::Horizontal);
    c.videoQualitySlider->setRange(0, 100);
    c.videoQualitySlider->setFixedWidth(kQualitySliderWidth);
    // The codec, frame-rate and size pop-ups share both edges with the
    // quality slider.
    for (QComboBox *popup :
         {c.selectVideoCodecPopup.data(), c.selectVideoFrameRatePopup.data(), c.selectVideoSizePopup.data()})
        popup->setFixedWidth(kQualitySliderWidth);
    quality->addWidget(c.videoQualitySlider);
    quality->addStretch(1);
    c.videoQualityDescriptionLabel = new QLabel;
    video.addUnder(c.videoQualityDescriptionLabel);

    OutputSection audio(QStringLiteral("audioFormatSection"), outputText("Audio Format"), column);
    c.audioFormatSection = audio.widget;
    QHBoxLayout *format = audio.addRow(captions[7], labelWidth);
    c.selectAudioFormatPopup = new QComboBox;
    c.selectAudioBitratePopup = new QComboBox;
    c.selectAudioSampleRatePopup = new QComboBox;
    format->addWidget(c.selectAudioFormatPopup);
    format->addWidget(c.selectAudioBitratePopup);
    format->addWidget(c.selectAudioSampleRatePopup);
    format->addStretch(1);
    c.audioFormatDescriptionLabel = new QLabel;
    audio.addUnder(c.audioFormatDescriptionLabel);
    QHBoxLayout *channels = audio.addRow(captions[8], labelWidth);
    c.selectAudioFormatChannelsPopup = new QComboBox;
    channels->addWidget(c.selectAudioFormatChannelsPopup);
    channels->addStretch(1);
    c.mergeAudioTracksCheckbox = new QCheckBox(outputText("Merge audio tracks"));
    audio.addUnder(c.mergeAudioTracksCheckbox);
    c.noAudioWarningLabel = new QLabel(
        outputText("No audio is recorded while the output frame rate differs from the capture frame rate."));
    c.noAudioWarningLabel->setWordWrap(true);
    audio.addUnder(c.noAudioWarningLabel);
    column->addStretch(1);
}

void AdvancedOutputViewController::viewDidLoad()
{
    PresetViewController::viewDidLoad();
    bindControls();
    closeWarningNow(m_controls.videoFrameRateDescriptionLabel);
    closeWarningNow(m_controls.noAudioWarningLabel);
}

void AdvancedOutputViewController::bindControls()
{
    Controls &c = m_controls;
    PresetObjectController &controller = presetController();
    Capabilities &capabilities = Capabilities::sharedCapabilities();
    controller.bind(c.outputFilePathLabel, {QStringLiteral("selection.outputFileDestination")}, [this] {
        const PresetPtr shown = preset();
        const auto folder = shown ? shown->outputFileDestination() : nullptr;
        m_controls.outputFilePathLabel->setText(folder ? folder->path() : QString());
    });
    controller.bind(c.outputFileNamePathLabel,
                    {QStringLiteral("selection.exampleOutputFileName"),
                     QStringLiteral("selection.outputFileNamePattern"), QStringLiteral("selection.outputFileContainer"),
                     QStringLiteral("selection.automaticallyAppendNumberToFileName"),
                     QStringLiteral("selection.outputFileNameNumberCount")},
                    [this] {
                        const PresetPtr shown = preset();
                        m_controls.outputFileNamePathLabel->setText(shown ? shown->exampleOutputFileName() : QString());
                    });
    controller.bindChecked(c.outputContainerQuicktime, QStringLiteral("selection.outputContainerIsQuicktime"));
    controller.bindChecked(c.outputContainerMPEG4, QStringLiteral("selection.outputContainerIsMPEG4"));
    controller.bindPopup(c.selectVideoCodecPopup, QStringLiteral("selection.outputVideoCodec"),
                         [this] { return videoCodecsForCurrentPreset(); }, QStringLiteral("codec"),
                         {QStringLiteral("selection.outputFileContainer")});
    controller.bindLabel(c.videoCodecDescription, QStringLiteral("selection.outputVideoCodecDescription"));
    controller.bindPopup(
        c.selectVideoFrameRatePopup, QStringLiteral("selection.selectedOutputVideoFrameRate"),
        [&capabilities] { return capabilities.outputFrameRates(); }, QStringLiteral("value"));
    controller.bindText(c.customVideoFrameRateTextField, QStringLiteral("selection.customOutputVideoFrameRate"));
    c.customVideoFrameRateTextField->setValidator(new QIntValidator(1, 9999, c.customVideoFrameRateTextField));
    controller.bindEnabled(c.customVideoFrameRateTextField,
                           QStringLiteral("selection.usingCustomOutputVideoFrameRate"));
    controller.bindPopup(
        c.selectCustomVideoFrameRatePopup, QStringLiteral("selection.customOutputVideoFrameRateFrequency"),
        [&capabilities] { return capabilities.frameRateFrequencies(); }, QStringLiteral("multiplier"));
    controller.bindEnabled(c.selectCustomVideoFrameRatePopup,
                           QStringLiteral("selection.usingCustomOutputVideoFrameRate"));
    controller.bindLabel(c.videoFrameRateDescriptionLabel, QStringLiteral("selection.outputVideoFrameRateDescription"));
    controller.bindPopup(
        c.selectVideoSizePopup, QStringLiteral("selection.outputVideoSize"),
        [&capabilities] { return capabilities.outputVideoSizes(); }, QStringLiteral("value"));
    controller.bindChecked(c.retinaIfAvailable, QStringLiteral("selection.outputUseRetinaResolution"));
    controller.bindEnabled(c.retinaIfAvailable, QStringLiteral("selection.canUseRetinaResolution"));
    controller.bindChecked(c.automaticReencoding, QStringLiteral("selection.automaticallyReencodeAfterRecording"));
    controller.bindLabel(c.videoSizeDescriptionLabel, QStringLiteral("selection.outputVideoSizeDescription"));
    controller.bindSlider(c.videoQualitySlider, QStringLiteral("selection.outputVideoQuality"), 1.0);
    controller.bindEnabled(c.videoQualitySlider, QStringLiteral("selection.canSelectOutputVideoQuality"));
    controller.bindLabel(c.videoQualityDescriptionLabel, QStringLiteral("selection.outputVideoQualityDescription"));
    controller.bindLabel(c.audioFormatDescriptionLabel, QStringLiteral("selection.outputAudioDescription"));
    controller.bindChecked(c.mergeAudioTracksCheckbox, QStringLiteral("selection.mergeAudioTracks"));
    for (const char *key :
         {"outputAudioEncodingFormat", "outputAudioBitRate", "outputAudioSampleRate", "outputAudioChannelLayout"})
        controller.observe(QStringLiteral("selection.") + QString::fromLatin1(key), [this] { reloadAudioPopups(); });

    // The sound pop-ups hold objects and numbers of the preset's own lists.
    QObject::connect(c.selectAudioFormatPopup, &QComboBox::activated, view(), [this](int index) {
        const PresetPtr shown = preset();
        if (!shown || index < 0)
            return;
        const auto formats = Capabilities::sharedCapabilities().outputAudioFormatsForPreset(*shown);
        const qint64 at = m_controls.selectAudioFormatPopup->itemData(index).toLongLong();
        if (at >= 0 && at < qint64(formats.size()))
            shown->setOutputAudioEncodingFormat(formats[std::size_t(at)]);
    });
    QObject::connect(c.selectAudioBitratePopup, &QComboBox::activated, view(), [this](int index) {
        if (preset() && index >= 0)
            presetController().setValue(m_controls.selectAudioBitratePopup->itemData(index),
                                        QStringLiteral("selection.outputAudioBitRate"));
    });
    QObject::connect(c.selectAudioSampleRatePopup, &QComboBox::activated, view(), [this](int index) {
        if (preset() && index >= 0)
            presetController().setValue(m_controls.selectAudioSampleRatePopup->itemData(index),
                                        QStringLiteral("selection.outputAudioSampleRate"));
    });
    QObject::connect(c.selectAudioFormatChannelsPopup, &QComboBox::activated, view(), [this](int index) {
        const PresetPtr shown = preset();
        if (!shown || index < 0)
            return;
        const auto layouts = shown->availableOutputAudioChannelLayouts();
        if (index < int(layouts.size()))
            shown->setOutputAudioChannelLayout(layouts[std::size_t(index)]);
    });
    QObject::connect(c.changeOutputFileDestinationButton, &QPushButton::clicked, view(),
                     [this] { selectOutputFileDestination(); });
    QObject::connect(c.configureOutputFileNameButton, &QPushButton::clicked, view(),
                     [this] { configureOutputFileName(m_controls.configureOutputFileNameButton); });
    reloadAudioPopups();
}

void AdvancedOutputViewController::reloadAudioPopups()
{
    Controls &c = m_controls;
    if (!c.selectAudioFormatPopup)
        return;
    const PresetPtr shown = preset();
    const std::initializer_list<QComboBox *> popups {c.selectAudioFormatPopup, c.selectAudioBitratePopup,
                                                     c.selectAudioSampleRatePopup, c.selectAudioFormatChannelsPopup};
    for (QComboBox *popup : popups) {
        const QSignalBlocker blocker(popup);
        popup->clear();
        popup->setEnabled(shown != nullptr);
    }
    if (!shown)
        return;
    const auto current = shown->outputAudioEncodingFormat();
    const auto formats = Capabilities::sharedCapabilities().outputAudioFormatsForPreset(*shown);
    for (std::size_t i = 0; i < formats.size(); ++i) {
        c.selectAudioFormatPopup->addItem(formats[i]->formatName(), qint64(i));
        if (current && formats[i]->isEqualToFormat(current.get()))
            c.selectAudioFormatPopup->setCurrentIndex(int(i));
    }
    for (const qint64 bitRate : audioFormatBitRates()) {
        c.selectAudioBitratePopup->addItem(bitRateName(bitRate), bitRate);
        if (bitRate == shown->outputAudioBitRate())
            c.selectAudioBitratePopup->setCurrentIndex(c.selectAudioBitratePopup->count() - 1);
    }
    for (const qint64 sampleRate : audioFormatSampleRates()) {
        c.selectAudioSampleRatePopup->addItem(sampleRateName(sampleRate), sampleRate);
        if (sampleRate == shown->outputAudioSampleRate())
            c.selectAudioSampleRatePopup->setCurrentIndex(c.selectAudioSampleRatePopup->count() - 1);
    }
    const auto layout = shown->outputAudioChannelLayout();
    for (const auto &available : shown->availableOutputAudioChannelLayouts()) {
        // The layout's name ("Stereo (L R)"); its text form is for logs.
        c.selectAudioFormatChannelsPopup->addItem(available->layoutTagName().isEmpty() ? available->description()
                                                                                       : available->layoutTagName());
        if (layout && available->isEqual(*layout))
            c.selectAudioFormatChannelsPopup->setCurrentIndex(c.selectAudioFormatChannelsPopup->count() - 1);
    }
}

// --- Life cycle ---------------------------------------------------------------------------

void AdvancedOutputViewController::setRepresentedObject(const QVariant &object)
{
    m_presetTokens.clear();
    PresetViewController::setRepresentedObject(object);
    if (const PresetPtr shown = preset()) {
        const std::weak_ptr<bool> alive = m_alive;
        for (const QString &key : {QStringLiteral("outputFileContainer"), QStringLiteral("outputAudioEncodingFormat"),
                                   QStringLiteral("outputAudioChannelLayout")})
            m_presetTokens.push_back(
                shown->observe(key, plat::ObservingOption::New, [this, alive](const plat::KeyValueChange &) {
                    Serializer::asyncOnMain([this, alive] {
                        if (const auto live = alive.lock(); live && *live)
                            updateAudioFormatDependencies();
                    });
                }));
        m_presetTokens.push_back(shown->observe(QStringLiteral("outputFrameRateIsDifferentToCaptureFrameRate"),
                                                plat::ObservingOption::New | plat::ObservingOption::Initial,
                                                [this, alive](const plat::KeyValueChange &) {
                                                    Serializer::asyncOnMain([this, alive] {
                                                        if (const auto live = alive.lock(); live && *live)
                                                            setNeedsUpdateConstraints();
                                                    });
                                                }));
    }
    updateAudioFormatDependencies();
}

void AdvancedOutputViewController::viewWillAppear()
{
    closeWarningNow(m_controls.videoFrameRateDescriptionLabel);
    closeWarningNow(m_controls.noAudioWarningLabel);
    PresetViewController::viewWillAppear();
}

void AdvancedOutputViewController::updateViewConstraints()
{
    if (const PresetPtr shown = preset()) {
        const bool differ = shown->outputFrameRateIsDifferentToCaptureFrameRate();
        setWarningShown(m_controls.videoFrameRateDescriptionLabel, differ);
        setWarningShown(m_controls.noAudioWarningLabel, differ);
    }
    PresetViewController::updateViewConstraints();
}

// --- Actions ------------------------------------------------------------------------------

void AdvancedOutputViewController::selectOutputFileDestination() { PresetViewCommands::chooseOutputFolder(preset()); }

void AdvancedOutputViewController::configureOutputFileName(QWidget *sender)
{
    QWidget *anchor = sender ? sender : m_controls.configureOutputFileNameButton.data();
    if (m_fileNameController && m_fileNameController->presentingViewController()) {
        dismissViewController(m_fileNameController);
        return;
    }
    const auto &make = PresetViewShell::shared().makeOutputFileNameController;
    m_fileNameController = make ? make() : std::make_shared<OutputFileNameViewController>();
    m_fileNameController->setRepresentedObject(QVariant::fromValue(preset()));
    if (!anchor || !anchor->parentWidget())
        return;
    presentViewControllerAsPopover(m_fileNameController, QRectF(anchor->geometry()), anchor->parentWidget(),
                                   ViewController::kMinYEdge, ViewController::kTransient);
    if (QWidget *window = m_fileNameController->presentationWindow())
        window->setFocus();
}
