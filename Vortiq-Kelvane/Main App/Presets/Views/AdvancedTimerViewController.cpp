#include "Presets/Views/AdvancedTimerViewController.h"

#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/PresetViewServices.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QIntValidator>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kTimerSpacing = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kTimerInset = static_cast<int>(UIConstants::kStandardInset);
constexpr int kTimerIndent = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kTimerFieldWidth = 40;

QString timerText(const char *text) { return QCoreApplication::translate("AdvancedTimerViewController", text); }

QVBoxLayout *timerSection(QPointer<QWidget> &section, const QString &name, const QString &heading, QVBoxLayout *column)
{
    section = new QWidget;
    section->setObjectName(name);
    auto *rows = new QVBoxLayout(section);
    rows->setContentsMargins(kTimerInset, kTimerSpacing, kTimerInset, kTimerSpacing);
    rows->setSpacing(kTimerSpacing);
    auto *title = new QLabel(heading);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    rows->addWidget(title);
    column->addWidget(section);
    return rows;
}

QHBoxLayout *timerRow(QVBoxLayout *rows, int indent = kTimerIndent)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(indent, 0, 0, 0);
    row->setSpacing(kTimerSpacing);
    rows->addLayout(row);
    return row;
}

// The after-time and at-time rows of a section: the radio buttons in one
// column, then the value controls, the duration field and the time picker
// sharing their leading edge.
QGridLayout *timerTimeRows(QVBoxLayout *rows)
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(kTimerIndent, 0, 0, 0);
    grid->setHorizontalSpacing(kTimerSpacing);
    grid->setVerticalSpacing(kTimerSpacing);
    grid->setColumnStretch(1, 1);
    rows->addLayout(grid);
    return grid;
}

QHBoxLayout *timerValues(QGridLayout *grid, int row, QWidget *radio)
{
    auto *values = new QHBoxLayout;
    values->setSpacing(kTimerSpacing);
    grid->addWidget(radio, row, 0);
    grid->addLayout(values, row, 1);
    return values;
}

// A time picker bound to a stored date and time: it shows and edits the
// time of day; the date part of the stored value is kept.
void bindTimePicker(PresetObjectController &controller, QTimeEdit *picker, const QString &keyPath)
{
    const QPointer<QTimeEdit> guarded = picker;
    controller.bind(picker, {keyPath}, [&controller, guarded, keyPath] {
        if (controller.content())
            guarded->setTime(controller.value(keyPath).toDateTime().time());
    });
    QObject::connect(picker, &QTimeEdit::timeChanged, picker, [&controller, keyPath](const QTime &time) {
        if (!controller.content())
            return;
        QDateTime stored = controller.value(keyPath).toDateTime();
        if (!stored.isValid())
            stored = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
        stored.setTime(time);
        controller.setValue(stored, keyPath);
    });
}

} // namespace

AdvancedTimerViewController::AdvancedTimerViewController() = default;

AdvancedTimerViewController::~AdvancedTimerViewController() = default;

QString AdvancedTimerViewController::sceneClassName() const { return QStringLiteral("AdvancedTimerViewController"); }

QStringList AdvancedTimerViewController::animationKeyPaths() const
{
    return {QStringLiteral("selection.startRecordingTimeInFuture"),
            QStringLiteral("selection.startRecordingAtTime"),
            QStringLiteral("selection.stopRecordingAtTime"),
            QStringLiteral("selection.stopRecordingTimeAfterStart"),
            QStringLiteral("selection.stopRecordingManually"),
            QStringLiteral("selection.recordingTooShortForHintSound")};
}

void AdvancedTimerViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("AdvancedTimer"));
    setView(view);
    buildControls();
}

void AdvancedTimerViewController::buildControls()
{
    Controls &c = m_controls;
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, kTimerSpacing, 0, 0);
    column->setSpacing(0);

    // Start.
    QVBoxLayout *start = timerSection(c.startRecordingSection, QStringLiteral("startRecordingSection"),
                                      timerText("Start Recording"), column);
    c.startRecordingOnRecordRadioButton = new QRadioButton(timerText("When the record button is pressed"));
    timerRow(start)->addWidget(c.startRecordingOnRecordRadioButton);
    start->addSpacing(2);
    QGridLayout *startTimes = timerTimeRows(start);
    c.startRecordingAfterTimeRadioButton = new QRadioButton(timerText("After"));
    c.startRecordingAfterTimeTextField = new QLineEdit;
    c.startRecordingAfterTimeTextField->setFixedWidth(kTimerFieldWidth);
    c.startRecordingAfterTimePopup = new QComboBox;
    QHBoxLayout *startAfter = timerValues(startTimes, 0, c.startRecordingAfterTimeRadioButton);
    startAfter->addWidget(c.startRecordingAfterTimeTextField, 0, Qt::AlignBottom);
    startAfter->addWidget(c.startRecordingAfterTimePopup);
    startAfter->addStretch(1);
    c.startRecordingAtTimeRadioButton = new QRadioButton(timerText("At"));
    c.startRecordingAtTimeTimePicker = new QTimeEdit;
    c.startRecordingAtTimeTimePicker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    c.startRecordingAtTimeDayPopup = new QComboBox;
    QHBoxLayout *startAt = timerValues(startTimes, 1, c.startRecordingAtTimeRadioButton);
    startAt->addWidget(c.startRecordingAtTimeTimePicker);
    startAt->addWidget(c.startRecordingAtTimeDayPopup);
    startAt->addStretch(1);
    c.startRecordingWarningLabel = new QLabel(timerText("This time has already passed."));
    c.startRecordingWarningLabel->setWordWrap(true);
    timerRow(start, kTimerIndent + kTimerInset)->addWidget(c.startRecordingWarningLabel);
    c.showCountdownTimerCheckbox = new QCheckBox(timerText("Show a countdown before recording"));
    timerRow(start)->addWidget(c.showCountdownTimerCheckbox);

    // Stop.
    QVBoxLayout *stop = timerSection(c.stopRecordingSection, QStringLiteral("stopRecordingSection"),
                                     timerText("Stop Recording"), column);
    c.stopRecordingOnlyManuallyRadioButton = new QRadioButton(timerText("Only by hand"));
    timerRow(stop)->addWidget(c.stopRecordingOnlyManuallyRadioButton);
    stop->addSpacing(2);
    QGridLayout *stopTimes = timerTimeRows(stop);
    c.stopRecordingAfterTimeRadioButton = new QRadioButton(timerText("After"));
    c.stopRecordingAfterTimeTextField = new QLineEdit;
    c.stopRecordingAfterTimeTextField->setFixedWidth(kTimerFieldWidth);
    c.stopRecordingAfterTimePopup = new QComboBox;
    QHBoxLayout *stopAfter = timerValues(stopTimes, 0, c.stopRecordingAfterTimeRadioButton);
    stopAfter->addWidget(c.stopRecordingAfterTimeTextField);
    stopAfter->addWidget(c.stopRecordingAfterTimePopup);
    stopAfter->addStretch(1);
    c.stopRecordingAtTimeRadioButton = new QRadioButton(timerText("At"));
    c.stopRecordingAtTimeTimePicker = new QTimeEdit;
    c.stopRecordingAtTimeTimePicker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    c.stopRecordingAtTimeDayPopup = new QComboBox;
    QHBoxLayout *stopAt = timerValues(stopTimes, 1, c.stopRecordingAtTimeRadioButton);
    stopAt->addWidget(c.stopRecordingAtTimeTimePicker);
    stopAt->addWidget(c.stopRecordingAtTimeDayPopup);
    stopAt->addStretch(1);
    c.stopRecordingWarningLabel = new QLabel(timerText("The recording would stop before it starts."));
    c.stopRecordingWarningLabel->setWordWrap(true);
    timerRow(stop, kTimerIndent + kTimerInset)->addWidget(c.stopRecordingWarningLabel);
    c.playHintSoundCheckbox = new QCheckBox(timerText("Play a sound before the recording stops"));
    timerRow(stop)->addWidget(c.playHintSoundCheckbox);
    auto *hint = new QGridLayout;
    hint->setContentsMargins(kTimerIndent + kTimerInset, 0, 0, 0);
    hint->setHorizontalSpacing(kTimerSpacing);
    hint->setVerticalSpacing(kTimerSpacing);
    c.secondsBeforeLabel = new QLabel(timerText("Seconds before:"));
    c.secondsBeforeTextField = new QLineEdit;
    c.secondsBeforeTextField->setFixedWidth(kTimerFieldWidth);
    c.hintSoundLabel = new QLabel(timerText("Sound:"));
    c.hintSoundPopup = new QComboBox;
    // The captions share their leading and trailing edges, their text
    // against the values.
    for (QLabel *caption : {c.secondsBeforeLabel.data(), c.hintSoundLabel.data()})
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hint->addWidget(c.secondsBeforeLabel, 0, 0);
    hint->addWidget(c.secondsBeforeTextField, 0, 1, Qt::AlignLeft);
    hint->addWidget(c.hintSoundLabel, 1, 0);
    hint->addWidget(c.hintSoundPopup, 1, 1, Qt::AlignLeft);
    hint->setColumnStretch(2, 1);
    stop->addLayout(hint);
    c.hintSoundWarningLabel = new QLabel(timerText("The sound would play before the recording starts."));
    c.hintSoundWarningLabel->setWordWrap(true);
    timerRow(stop)->addWidget(c.hintSoundWarningLabel);
    column->addStretch(1);

    for (const auto &group : {std::initializer_list<QRadioButton *> {c.startRecordingOnRecordRadioButton,
                                                                     c.startRecordingAfterTimeRadioButton,
                                                                     c.startRecordingAtTimeRadioButton},
                              std::initializer_list<QRadioButton *> {c.stopRecordingOnlyManuallyRadioButton,
                                                                     c.stopRecordingAfterTimeRadioButton,
                                                                     c.stopRecordingAtTimeRadioButton}}) {
        auto *choice = new QButtonGroup(view());
        for (QRadioButton *radio : group)
            choice->addButton(radio);
    }
}

void AdvancedTimerViewController::viewDidLoad()
{
    PresetViewController::viewDidLoad();
    bindControls();
    for (QWidget *warning : {static_cast<QWidget *>(m_controls.startRecordingWarningLabel),
                             static_cast<QWidget *>(m_controls.stopRecordingWarningLabel),
                             static_cast<QWidget *>(m_controls.hintSoundWarningLabel)})
        closeWarningNow(warning);
    m_recheck = new QTimer(view());
    m_recheck->setInterval(kWarningRecheckMs);
    QObject::connect(m_recheck, &QTimer::timeout, view(), [this] { setNeedsUpdateConstraints(); });
}

void AdvancedTimerViewController::bindControls()
{
    Controls &c = m_controls;
    PresetObjectController &controller = presetController();
    Capabilities &capabilities = Capabilities::sharedCapabilities();
    const auto units = [&capabilities] { return capabilities.timerDurationUnits(); };
    const auto days = [&capabilities] { return capabilities.timerTimeDays(); };

    controller.bindChecked(c.startRecordingOnRecordRadioButton, QStringLiteral("selection.startRecordingManually"));
    controller.bindChecked(c.startRecordingAfterTimeRadioButton,
                           QStringLiteral("selection.startRecordingAfterDuration"));
    controller.bindChecked(c.startRecordingAtTimeRadioButton, QStringLiteral("selection.startRecordingAtTime"));
    controller.bindText(c.startRecordingAfterTimeTextField, QStringLiteral("selection.startRecordingDurationQuantity"));
    controller.bindPopup(c.startRecordingAfterTimePopup, QStringLiteral("selection.startRecordingDurationMultiplier"),
                         units, QStringLiteral("multiplier"));
    bindTimePicker(controller, c.startRecordingAtTimeTimePicker, QStringLiteral("selection.startRecordingTimeTime"));
    controller.bindPopup(c.startRecordingAtTimeDayPopup, QStringLiteral("selection.startRecordingTimeDay"), days,
                         QStringLiteral("days"));
    controller.bindChecked(c.showCountdownTimerCheckbox, QStringLiteral("selection.showCountdownTimer"));

    controller.bindChecked(c.stopRecordingOnlyManuallyRadioButton, QStringLiteral("selection.stopRecordingManually"));
    controller.bindChecked(c.stopRecordingAfterTimeRadioButton, QStringLiteral("selection.stopRecordingAfterDuration"));
    controller.bindChecked(c.stopRecordingAtTimeRadioButton, QStringLiteral("selection.stopRecordingAtTime"));
    controller.bindText(c.stopRecordingAfterTimeTextField, QStringLiteral("selection.stopRecordingDurationQuantity"));
    controller.bindPopup(c.stopRecordingAfterTimePopup, QStringLiteral("selection.stopRecordingDurationMultiplier"),
                         units, QStringLiteral("multiplier"));
    bindTimePicker(controller, c.stopRecordingAtTimeTimePicker, QStringLiteral("selection.stopRecordingTimeTime"));
    controller.bindPopup(c.stopRecordingAtTimeDayPopup, QStringLiteral("selection.stopRecordingTimeDay"), days,
                         QStringLiteral("days"));
    controller.bindChecked(c.playHintSoundCheckbox, QStringLiteral("selection.playStopRecordingHintSound"));
    controller.bindText(c.secondsBeforeTextField, QStringLiteral("selection.stopRecordingHintSecondsBefore"));
    controller.bindPopup(
        c.hintSoundPopup, QStringLiteral("selection.stopRecordingHintSound"),
        [&capabilities] {
            QList<QVariantMap> rows;
            for (const QString &name : capabilities.soundEffects())
                rows << QVariantMap {{QStringLiteral("name"), name}, {QStringLiteral("value"), name}};
            return rows;
        },
        QStringLiteral("value"));
    QObject::connect(c.hintSoundPopup, &QComboBox::activated, view(), [this] { playHintSound(); });
}

void AdvancedTimerViewController::playHintSound()
{
    const PresetPtr shown = preset();
    if (!shown)
        return;
    const QString path = Capabilities::sharedCapabilities().pathForSoundEffect(shown->stopRecordingHintSound());
    if (path.isEmpty())
        return;
    PresetViewShell::shared().playSoundFile(path, kHintPreviewSeconds);
}

void AdvancedTimerViewController::viewWillAppear()
{
    for (QWidget *warning : {static_cast<QWidget *>(m_controls.startRecordingWarningLabel),
                             static_cast<QWidget *>(m_controls.stopRecordingWarningLabel),
                             static_cast<QWidget *>(m_controls.hintSoundWarningLabel)})
        closeWarningNow(warning);
    PresetViewController::viewWillAppear();
    if (m_recheck)
        m_recheck->start();
}

void AdvancedTimerViewController::viewWillDisappear()
{
    if (m_recheck)
        m_recheck->stop();
    PresetViewController::viewWillDisappear();
}

void AdvancedTimerViewController::updateViewConstraints()
{
    if (const PresetPtr shown = preset()) {
        setWarningShown(m_controls.startRecordingWarningLabel,
                        shown->startRecordingAtTime() && !shown->startRecordingTimeInFuture());
        setWarningShown(m_controls.stopRecordingWarningLabel,
                        shown->stopRecordingAtTime() && !shown->stopRecordingTimeAfterStart());
        setWarningShown(m_controls.hintSoundWarningLabel,
                        !shown->stopRecordingManually() && shown->recordingTooShortForHintSound());
    }
    PresetViewController::updateViewConstraints();
}
