#include "Preferences/ShortcutPreferencesTabController.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Shortcuts/GlobalShortcuts.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/HotKeys/HotKeyCenter.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

const QString ShortcutPreferencesTabController::kShortcutInUseReason = QStringLiteral("Shortcut already in use.");
const QString ShortcutPreferencesTabController::kUnavailableMark = QStringLiteral("⚠");

namespace {

plat::UserDefaults &shortcutStore() { return plat::UserDefaults::standardUserDefaults(); }

struct ShortcutRowTitle
{
    const QString *key;
    const char *label;
};

// Table order: the five recording commands, the three camera positions,
// select area, toggle control panel. The validator visits them so.
const std::vector<ShortcutRowTitle> &shortcutRowTitles()
{
    static const std::vector<ShortcutRowTitle> titles {
        {&kShortcutStartRecording, QT_TRANSLATE_NOOP("Shortcuts", "Start recording:")},
        {&kShortcutStopRecording, QT_TRANSLATE_NOOP("Shortcuts", "Stop recording:")},
        {&kShortcutAbortRecording, QT_TRANSLATE_NOOP("Shortcuts", "Abort recording:")},
        {&kShortcutPauseRecording, QT_TRANSLATE_NOOP("Shortcuts", "Pause recording:")},
        {&kShortcutRetakeRecording, QT_TRANSLATE_NOOP("Shortcuts", "Retake recording:")},
        {&kShortcutCameraFullScreen, QT_TRANSLATE_NOOP("Shortcuts", "Camera full screen:")},
        {&kShortcutCameraPictureInPicture, QT_TRANSLATE_NOOP("Shortcuts", "Camera picture in picture:")},
        {&kShortcutCameraHidden, QT_TRANSLATE_NOOP("Shortcuts", "Hide camera:")},
        {&kShortcutSelectArea, QT_TRANSLATE_NOOP("Shortcuts", "Select area:")},
        {&kShortcutToggleControlPanel, QT_TRANSLATE_NOOP("Shortcuts", "Toggle control panel:")},
    };
    return titles;
}

} // namespace

ShortcutPreferencesTabController::ShortcutPreferencesTabController(Hooks hooks)
    : m_hooks(std::move(hooks))
    , m_validator(this)
{}

ShortcutPreferencesTabController::~ShortcutPreferencesTabController()
{
    *m_alive = false;
    plat::NotificationCenter::removeObserver(m_availabilityToken);
    // A control still recording gives the hot keys back.
    if (m_pausedFor) {
        m_pausedFor = nullptr;
        plat::HotKeyCenter::shared().resume();
    }
    for (Row &row : m_rows)
        if (row.control)
            row.control->setDelegate(nullptr);
}

QString ShortcutPreferencesTabController::sceneClassName() const
{
    return QStringLiteral("ShortcutPreferencesTabController");
}

void ShortcutPreferencesTabController::loadView()
{
    auto *page = new QWidget;
    setView(page);
    m_instructions = new QLabel(
        QObject::tr("Click a shortcut and type the new combination. Backspace clears it, Escape keeps it."), page);
    m_instructions->setWordWrap(true);
    for (const ShortcutRowTitle &title : shortcutRowTitles()) {
        Row row;
        row.key = *title.key;
        row.label = new QLabel(QCoreApplication::translate("Shortcuts", title.label), page);
        row.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.control = new ShortcutRecorderControl(page);
        row.control->setObjectName(row.key);
        row.control->setFixedSize(200, 25);
        row.control->setDelegate(this);
        row.control->bindToSetting(shortcutStore(), row.key);
        row.unavailable = new QLabel(kUnavailableMark, page);
        row.unavailable->setToolTip(QObject::tr("Another program holds this shortcut, so it does not work now."));
        row.unavailable->hide();
        m_rows.push_back(row);
    }
    m_enabled = new QCheckBox(QObject::tr("Enable global shortcuts"), page);
    QObject::connect(m_enabled.data(), &QCheckBox::toggled, page, [this](bool on) {
        VortiqKelvanePreferences::defaultController().setShortcutsEnabled(on);
        enabledValueChanged();
    });
    m_resetShortcuts = new QPushButton(QObject::tr("Reset Shortcuts"), page);
    QObject::connect(m_resetShortcuts.data(), &QPushButton::clicked, page, [this] { resetShortcuts(); });
    m_resetPopovers = new QPushButton(QObject::tr("Reset Hints"), page);
    QObject::connect(m_resetPopovers.data(), &QPushButton::clicked, page, [this] { resetPopovers(); });

    std::weak_ptr<bool> alive = m_alive;
    m_availabilityToken = plat::NotificationCenter::defaultCenter().addObserver(
        kGlobalShortcutsAvailabilityChanged, {}, [this, alive](const plat::Notification &) {
            plat::DispatchQueue::main()->async([this, alive] {
                if (const auto here = alive.lock(); here && *here)
                    showUnavailableShortcuts();
            });
        });
    applyShortcutsEnabled();
}

void ShortcutPreferencesTabController::viewWillAppear()
{
    BasePreferencesTabController::viewWillAppear();
    {
        const QSignalBlocker quiet(m_enabled.data());
        m_enabled->setChecked(VortiqKelvanePreferences::defaultController().shortcutsEnabled());
    }
    applyShortcutsEnabled();
    showUnavailableShortcuts();
}

void ShortcutPreferencesTabController::showUnavailableShortcuts()
{
    const QSet<QString> unavailable = m_hooks.unavailableShortcutKeys ? m_hooks.unavailableShortcutKeys()
                                                                      : QSet<QString>();
    for (Row &row : m_rows)
        row.unavailable->setVisible(unavailable.contains(row.key));
}

std::vector<ShortcutRecorderControl *> ShortcutPreferencesTabController::shortcutControls() const
{
    std::vector<ShortcutRecorderControl *> controls;
    for (const Row &row : m_rows)
        controls.push_back(row.control.data());
    return controls;
}

ShortcutRecorderControl *ShortcutPreferencesTabController::controlForKey(const QString &shortcutKey) const
{
    for (const Row &row : m_rows)
        if (row.key == shortcutKey)
            return row.control.data();
    return nullptr;
}

QLabel *ShortcutPreferencesTabController::unavailableMarkForKey(const QString &shortcutKey) const
{
    for (const Row &row : m_rows)
        if (row.key == shortcutKey)
            return row.unavailable.data();
    return nullptr;
}

void ShortcutPreferencesTabController::applyShortcutsEnabled()
{
    const bool enabled = VortiqKelvanePreferences::defaultController().shortcutsEnabled();
    for (const Row &row : m_rows)
        row.control->setEnabled(enabled);
}

void ShortcutPreferencesTabController::enabledValueChanged() { applyShortcutsEnabled(); }

void ShortcutPreferencesTabController::resetPopovers()
{
    VortiqKelvanePreferences::defaultController().resetPopovers();
}

void ShortcutPreferencesTabController::resetShortcuts()
{
    VortiqKelvanePreferences::defaultController().resetShortcuts();
    // The controls show the defaults at once, not only when the store's
    // announcement reaches them.
    for (const Row &row : m_rows)
        row.control->setObjectValue(shortcutStore().dictionaryForKey(row.key));
}

// --- Recording a shortcut --------------------------------------------------------------

bool ShortcutPreferencesTabController::shortcutRecorderShouldBeginRecording(ShortcutRecorderControl *control)
{
    if (!m_pausedFor)
        plat::HotKeyCenter::shared().pause();
    m_pausedFor = control;
    return true;
}

void ShortcutPreferencesTabController::shortcutRecorderDidEndRecording(ShortcutRecorderControl *control)
{
    if (m_pausedFor != control)
        return;
    m_pausedFor = nullptr;
    plat::HotKeyCenter::shared().resume();
}

bool ShortcutPreferencesTabController::shouldUnconditionallyAllowModifierFlags(ShortcutRecorderControl *, quint64 flags,
                                                                               quint16)
{
    return flags != 0;
}

bool ShortcutPreferencesTabController::canRecordShortcut(ShortcutRecorderControl *, const QVariantMap &shortcut,
                                                         QString *reason)
{
    const auto keyCode = quint16(shortcut.value(kShortcutKeyCodeKey).toULongLong());
    const quint64 flags = shortcut.value(kShortcutModifierFlagsKey).toULongLong();
    return !m_validator.isKeyCodeAndFlagsTaken(keyCode, flags, reason);
}

ShortcutRecorderControl *ShortcutPreferencesTabController::recordingControl() const
{
    for (const Row &row : m_rows)
        if (row.control && row.control->isRecording())
            return row.control.data();
    return nullptr;
}

bool ShortcutPreferencesTabController::isKeyCodeAndFlagsTaken(quint16 keyCode, quint64 flags, QString *reason)
{
    ShortcutRecorderControl *recording = recordingControl();
    const QVariantMap candidate = VortiqKelvanePreferences::shortcutDictionary(flags, keyCode);
    for (const Row &row : m_rows) {
        if (!row.control || row.control == recording)
            continue;
        const QVariantMap &value = row.control->objectValue();
        if (value.isEmpty())
            continue;
        if (value == candidate
            || (value.value(kShortcutKeyCodeKey).toULongLong() == keyCode
                && value.value(kShortcutModifierFlagsKey).toULongLong() == flags)) {
            if (reason)
                *reason = QCoreApplication::translate("Shortcuts", "Shortcut already in use.");
            return true;
        }
    }
    return false;
}

QList<QAction *> ShortcutPreferencesTabController::shortcutValidatorMenuItems()
{
    return m_hooks.menuItems ? m_hooks.menuItems() : QList<QAction *>();
}

bool ShortcutPreferencesTabController::shortcutValidatorShouldSkipMenuItem(QAction *item)
{
    // The menu item that shows the shortcut being recorded holds its old value.
    ShortcutRecorderControl *recording = recordingControl();
    return recording && m_hooks.menuItemForShortcut && m_hooks.menuItemForShortcut(recording->boundKey()) == item;
}

// --- Layout ----------------------------------------------------------------------------

void ShortcutPreferencesTabController::setupConstraints()
{
    using A = LayoutAttribute;
    using R = LayoutRelation;
    const double s = UIConstants::standardSpacing();
    const double i = UIConstants::standardInset();
    QWidget *container = view();
    const auto make = [](QWidget *a, A attribute, R relation, QWidget *b, A other, double constant = 0) {
        return LayoutConstraint::constraintWithItem(a, attribute, relation, b, other, 1.0, constant);
    };
    const auto control = [this](std::size_t index) -> QWidget * { return m_rows[index].control.data(); };
    const auto label = [this](std::size_t index) -> QWidget * { return m_rows[index].label.data(); };
    enum { kStart, kStop, kAbort, kPause, kRetake, kFullScreen, kPip, kHide, kSelectArea, kControlPanel };
    QWidget *instructions = m_instructions.data();
    LayoutConstraintList made {make(instructions, A::Leading, R::Equal, container, A::Leading, i),
                               make(instructions, A::Trailing, R::Equal, container, A::Trailing, -i),
                               make(instructions, A::Top, R::Equal, container, A::Top, i)};
    // Right column.
    for (std::size_t row = kFullScreen; row <= kControlPanel; ++row)
        made.push_back(make(control(row), A::Trailing, R::LessThanOrEqual, container, A::Trailing, -i));
    made.push_back(make(control(kFullScreen), A::Top, R::Equal, instructions, A::Bottom, s));
    made.push_back(make(control(kPip), A::Top, R::Equal, control(kStart), A::Bottom, s));
    made.push_back(make(control(kHide), A::Top, R::Equal, control(kStop), A::Bottom, s));
    made.push_back(make(control(kSelectArea), A::Top, R::Equal, control(kHide), A::Bottom, s));
    made.push_back(make(control(kControlPanel), A::Top, R::Equal, control(kSelectArea), A::Bottom, s));
    for (std::size_t row : {kPip, kHide}) {
        made.push_back(make(label(row), A::Leading, R::Equal, label(kFullScreen), A::Leading));
        made.push_back(make(label(row), A::Trailing, R::Equal, label(kFullScreen), A::Trailing));
    }
    for (std::size_t row : {kSelectArea, kControlPanel}) {
        made.push_back(make(label(row), A::Leading, R::Equal, label(kHide), A::Leading));
        made.push_back(make(label(row), A::Trailing, R::Equal, label(kHide), A::Trailing));
    }
    // Left column.
    for (std::size_t row = kStart; row <= kRetake; ++row) {
        made.push_back(make(control(row), A::Trailing, R::Equal, label(kFullScreen), A::Leading, -s));
        if (row == kStart)
            made.push_back(make(control(row), A::Top, R::Equal, instructions, A::Bottom, s));
        else
            made.push_back(make(control(row), A::Top, R::Equal, control(row - 1), A::Bottom, s));
        if (row != kStart) {
            made.push_back(make(label(row), A::Leading, R::Equal, label(kStart), A::Leading));
            made.push_back(make(label(row), A::Trailing, R::Equal, label(kStart), A::Trailing));
        }
    }
    made.push_back(make(label(kStart), A::Leading, R::Equal, instructions, A::Leading, i));
    // Every label before its recorder, centred on it; the mark of a
    // shortcut another program holds sits just after the recorder's label.
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        made.push_back(make(label(row), A::Trailing, R::Equal, control(row), A::Leading, -s));
        made.push_back(make(label(row), A::CenterY, R::Equal, control(row), A::CenterY));
        QWidget *mark = m_rows[row].unavailable.data();
        made.push_back(make(mark, A::Trailing, R::Equal, control(row), A::Trailing, -4));
        made.push_back(make(mark, A::CenterY, R::Equal, control(row), A::CenterY));
    }
    // Buttons and the switch.
    QWidget *reset = m_resetShortcuts.data();
    QWidget *popovers = m_resetPopovers.data();
    QWidget *enabled = m_enabled.data();
    made.push_back(make(reset, A::Top, R::Equal, control(kControlPanel), A::Bottom, i));
    made.push_back(make(reset, A::Trailing, R::Equal, control(kControlPanel), A::Trailing));
    made.push_back(make(reset, A::Bottom, R::Equal, container, A::Bottom, -i));
    made.push_back(make(popovers, A::CenterY, R::Equal, reset, A::CenterY));
    made.push_back(make(popovers, A::Trailing, R::Equal, reset, A::Leading, -s));
    made.push_back(make(popovers, A::Leading, R::GreaterThanOrEqual, control(kRetake), A::Trailing, s));
    made.push_back(make(enabled, A::CenterY, R::Equal, reset, A::CenterY));
    made.push_back(make(enabled, A::Left, R::Equal, container, A::Left, i));
    LayoutConstraint::activateConstraints(made);
    BasePreferencesTabController::setupConstraints();
}
