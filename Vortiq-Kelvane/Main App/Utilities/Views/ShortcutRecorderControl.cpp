#include "Utilities/Views/ShortcutRecorderControl.h"

#include "Preferences/VortiqKelvanePreferences.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/HotKeys/HotKeyCenter.h"
#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/VirtualKey.h"
#include "QLXShared/Source/Logging/Defaults/KeyComboTransformer.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFrame>

#include <array>

using plat::ModifierFlags;
using plat::VirtualKey;

namespace {

constexpr ModifierFlags::Flags kRecordedFlags = ModifierFlags::kShift | ModifierFlags::kControl | ModifierFlags::kOption
                                                | ModifierFlags::kCommand;

bool isFunctionKey(quint16 code)
{
    static constexpr std::array<VirtualKey::Code, 20> kFunctionKeys {
        VirtualKey::kF1,  VirtualKey::kF2,  VirtualKey::kF3,  VirtualKey::kF4,  VirtualKey::kF5,
        VirtualKey::kF6,  VirtualKey::kF7,  VirtualKey::kF8,  VirtualKey::kF9,  VirtualKey::kF10,
        VirtualKey::kF11, VirtualKey::kF12, VirtualKey::kF13, VirtualKey::kF14, VirtualKey::kF15,
        VirtualKey::kF16, VirtualKey::kF17, VirtualKey::kF18, VirtualKey::kF19, VirtualKey::kF20};
    return std::find(kFunctionKeys.begin(), kFunctionKeys.end(), code) != kFunctionKeys.end();
}

} // namespace

// --- Validator ------------------------------------------------------------------------

ShortcutValidatorDelegate::~ShortcutValidatorDelegate() = default;

const QString ShortcutValidator::kMenuReasonFormat = QStringLiteral("Shortcut is used by the menu item “%1”.");
const QString ShortcutValidator::kSystemReason = QStringLiteral("Shortcut is used by another program.");

ShortcutValidator::ShortcutValidator(ShortcutValidatorDelegate *delegate)
    : m_delegate(delegate)
{}

bool ShortcutValidator::isKeyCodeAndFlagsTaken(quint16 keyCode, quint64 flags, QString *reason) const
{
    if (m_delegate && m_delegate->isKeyCodeAndFlagsTaken(keyCode, flags, reason))
        return true;
    if (m_delegate && m_delegate->shortcutValidatorShouldCheckMenu()
        && isKeyCodeAndFlagsTakenInMenu(keyCode, flags, reason))
        return true;
    return m_delegate && m_delegate->shortcutValidatorShouldCheckSystemShortcuts()
           && isKeyCodeAndFlagsTakenInSystem(keyCode, flags, reason);
}

bool ShortcutValidator::isKeyCodeAndFlagsTakenInMenu(quint16 keyCode, quint64 flags, QString *reason) const
{
    if (!m_delegate)
        return false;
    const QKeySequence wanted = KeyComboTransformer::keySequenceForKeyCombo(KeyCombo {flags, keyCode});
    if (wanted.isEmpty())
        return false;
    for (QAction *item : m_delegate->shortcutValidatorMenuItems()) {
        if (!item || m_delegate->shortcutValidatorShouldSkipMenuItem(item))
            continue;
        for (const QKeySequence &held : item->shortcuts())
            if (held.matches(wanted) == QKeySequence::ExactMatch) {
                if (reason)
                    *reason = kMenuReasonFormat.arg(item->text().remove(QLatin1Char('&')));
                return true;
            }
    }
    return false;
}

bool ShortcutValidator::isKeyCodeAndFlagsTakenInSystem(quint16 keyCode, quint64 flags, QString *reason)
{
    // A trial grab on a connection of its own: the server refuses a
    // combination that another client holds.
    plat::HotKeyCenter trial;
    plat::ErrorPtr error;
    const auto probe = plat::HotKey::create(
        QStringLiteral("shortcut-validator-trial"),
        plat::KeyCombination {VirtualKey::Code(keyCode), ModifierFlags::Flags(flags)}, [](const plat::HotKey &) {});
    if (trial.registerHotKey(probe, &error)) {
        trial.unregisterAll();
        return false;
    }
    if (error && error->domain() == plat::kHotKeyErrorDomain && error->code() == plat::kHotKeyHeldElsewhereError) {
        if (reason)
            *reason = kSystemReason;
        return true;
    }
    // No display, or a key the keyboard lacks: nothing holds it here.
    return false;
}

// --- Control ----------------------------------------------------------------------------

ShortcutRecorderControlDelegate::~ShortcutRecorderControlDelegate() = default;

const QString ShortcutRecorderControl::kRecordingPlaceholder = QStringLiteral("Type shortcut");

ShortcutRecorderControl::ShortcutRecorderControl(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

ShortcutRecorderControl::~ShortcutRecorderControl()
{
    if (m_recording)
        endRecording();
}

bool ShortcutRecorderControl::modifiersAreAcceptable(quint16 keyCode, quint64 flags)
{
    if (flags & (ModifierFlags::kCommand | ModifierFlags::kOption | ModifierFlags::kControl))
        return true;
    if (isFunctionKey(keyCode))
        return true;
    const ModifierFlags::Flags keyClass = plat::KeyCodeTable::keyClassFlags(VirtualKey::Code(keyCode));
    return (keyClass & ModifierFlags::kNumericPad) && !(keyClass & ModifierFlags::kFunction);
}

void ShortcutRecorderControl::setObjectValue(const QVariantMap &value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    if (m_store && !m_boundKey.isEmpty() && m_store->dictionaryForKey(m_boundKey) != value) {
        if (value.isEmpty())
            m_store->removeObjectForKey(m_boundKey);
        else
            m_store->setObject(value, m_boundKey);
    }
}

QString ShortcutRecorderControl::shortcutText() const
{
    if (!m_value.contains(kShortcutKeyCodeKey))
        return {};
    return VortiqKelvanePreferences::stringForShortcutDictionary(m_value);
}

void ShortcutRecorderControl::bindToSetting(plat::UserDefaults &store, const QString &key)
{
    m_binding = {};
    m_store = &store;
    m_boundKey = key;
    m_value = store.dictionaryForKey(key);
    update();
    QPointer<ShortcutRecorderControl> self(this);
    m_binding = store.observe(key, plat::ObservingOption::New, [self, key](const plat::KeyValueChange &) {
        plat::DispatchQueue::main()->async([self, key] {
            if (self && self->m_store)
                self->setObjectValue(self->m_store->dictionaryForKey(key));
        });
    });
}

void ShortcutRecorderControl::beginRecording()
{
    if (m_recording || !isEnabled())
        return;
    if (m_delegate && !m_delegate->shortcutRecorderShouldBeginRecording(this))
        return;
    m_recording = true;
    m_failureReason.clear();
    setToolTip({});
    grabKeyboard();
    setFocus(Qt::OtherFocusReason);
    update();
}

void ShortcutRecorderControl::endRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    releaseKeyboard();
    update();
    if (m_delegate)
        m_delegate->shortcutRecorderDidEndRecording(this);
}

void ShortcutRecorderControl::refuse(const QString &reason)
{
    m_failureReason = reason;
    setToolTip(reason);
    update();
}

void ShortcutRecorderControl::record(quint16 keyCode, quint64 flags)
{
    if (!modifiersAreAcceptable(keyCode, flags)
        && !(m_delegate && m_delegate->shouldUnconditionallyAllowModifierFlags(this, flags, keyCode))) {
        refuse(QObject::tr("A shortcut needs Super, Alt or Ctrl, unless it is a function key."));
        return;
    }
    const QVariantMap candidate = VortiqKelvanePreferences::shortcutDictionary(flags, keyCode);
    QString reason;
    if (m_delegate && !m_delegate->canRecordShortcut(this, candidate, &reason)) {
        refuse(reason);
        return;
    }
    m_failureReason.clear();
    setToolTip({});
    setObjectValue(candidate);
    endRecording();
}

void ShortcutRecorderControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (m_recording)
            endRecording();
        else
            beginRecording();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ShortcutRecorderControl::keyPressEvent(QKeyEvent *event)
{
    if (!m_recording) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const std::optional<VirtualKey::Code> code = plat::KeyCodeTable::codeForEvdevXKeycode(event->nativeScanCode());
    if (!code || plat::KeyCodeTable::isModifierKey(*code))
        return; // wait for the key that goes with the modifiers
    const quint64 flags = ModifierFlags::fromQt(event->modifiers()) & kRecordedFlags;
    if (flags == 0 && *code == VirtualKey::kEscape) {
        endRecording();
        return;
    }
    if (flags == 0 && (*code == VirtualKey::kDelete || *code == VirtualKey::kForwardDelete)) {
        setObjectValue({});
        endRecording();
        return;
    }
    record(quint16(*code), flags);
}

void ShortcutRecorderControl::focusOutEvent(QFocusEvent *event)
{
    endRecording();
    QWidget::focusOutEvent(event);
}

void ShortcutRecorderControl::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endRecording();
    QWidget::changeEvent(event);
}

QSize ShortcutRecorderControl::sizeHint() const { return QSize(200, 25); }

void ShortcutRecorderControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    if (m_recording)
        frame.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    QString text = m_recording ? kRecordingPlaceholder : shortcutText();
    QColor colour = palette().color(isEnabled() ? QPalette::Text : QPalette::PlaceholderText);
    if (m_recording || text.isEmpty())
        colour = palette().color(QPalette::PlaceholderText);
    if (!m_failureReason.isEmpty())
        colour = QColor(200, 40, 40);
    painter.setPen(colour);
    painter.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignCenter, text);
}
