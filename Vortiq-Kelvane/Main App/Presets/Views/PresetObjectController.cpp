#include "Presets/Views/PresetObjectController.h"

#include "Presets/Preset.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>

#include <cmath>

namespace {
const QString kSelectionPrefix = QStringLiteral("selection.");
}

PresetObjectController::PresetObjectController()
    : m_alive(std::make_shared<bool>(true))
{}

PresetObjectController::~PresetObjectController()
{
    *m_alive = false;
    m_observations.clear();
}

QString PresetObjectController::propertyKey(const QString &keyPath)
{
    return keyPath.startsWith(kSelectionPrefix) ? keyPath.mid(kSelectionPrefix.size()) : keyPath;
}

void PresetObjectController::setContent(const std::shared_ptr<Preset> &preset)
{
    if (preset == m_content)
        return;
    m_content = preset;
    for (auto &[id, observation] : m_observations)
        attach(observation);
    // Callbacks may add or remove observations: walk a copy of the ids.
    std::vector<int> ids;
    for (const auto &entry : m_observations)
        ids.push_back(entry.first);
    for (const int id : ids)
        notify(id);
}

QVariant PresetObjectController::value(const QString &keyPath) const
{
    if (!m_content)
        return {};
    return m_content->valueForKey(propertyKey(keyPath));
}

bool PresetObjectController::setValue(QVariant value, const QString &keyPath)
{
    if (!m_content)
        return false;
    const QString key = propertyKey(keyPath);
    if (!m_content->validateValueForKey(value, key))
        return false;
    return m_content->setValueForKey(value, key);
}

int PresetObjectController::observe(const QString &keyPath, std::function<void()> callback)
{
    const int id = m_nextId++;
    Observation &observation = m_observations[id];
    observation.key = propertyKey(keyPath);
    observation.callback = std::move(callback);
    attach(observation);
    return id;
}

void PresetObjectController::removeObservation(int id) { m_observations.erase(id); }

void PresetObjectController::attach(Observation &observation)
{
    observation.token = {};
    if (!m_content)
        return;
    int id = 0;
    for (const auto &[key, value] : m_observations)
        if (&value == &observation)
            id = key;
    const std::weak_ptr<bool> alive = m_alive;
    observation.token = m_content->observe(observation.key, plat::ObservingOption::New,
                                           [this, alive, id](const plat::KeyValueChange &) {
                                               if (plat::DispatchQueue::isMainThread()) {
                                                   notify(id);
                                                   return;
                                               }
                                               Serializer::asyncOnMain([this, alive, id] {
                                                   if (const auto live = alive.lock(); live && *live)
                                                       notify(id);
                                               });
                                           });
}

void PresetObjectController::notify(int id)
{
    const auto found = m_observations.find(id);
    if (found == m_observations.end())
        return;
    const std::function<void()> callback = found->second.callback;
    if (callback)
        callback();
}

void PresetObjectController::bind(QWidget *control, const QStringList &keyPaths, std::function<void()> refresh)
{
    const QPointer<QWidget> guarded = control;
    auto run = [this, guarded, refresh] {
        if (!guarded)
            return;
        guarded->setEnabled(enabledFor(guarded));
        const QSignalBlocker blocker(guarded);
        refresh();
    };
    for (const QString &keyPath : keyPaths)
        observe(keyPath, run);
    run();
}

void PresetObjectController::bindChecked(QAbstractButton *button, const QString &keyPath, bool invert)
{
    const QPointer<QAbstractButton> guarded = button;
    bind(button, {keyPath}, [this, guarded, keyPath, invert] {
        if (m_content)
            guarded->setChecked(value(keyPath).toBool() != invert);
    });
    const bool radio = button->autoExclusive();
    QObject::connect(button, &QAbstractButton::toggled, button, [this, keyPath, invert, radio, guarded](bool on) {
        if (radio && !on)
            return;
        setValue(QVariant(on != invert), keyPath);
        // A validator or guarded switch may keep the old value: show what holds.
        if (m_content && guarded) {
            const QSignalBlocker blocker(guarded);
            guarded->setChecked(value(keyPath).toBool() != invert);
        }
    });
}

void PresetObjectController::bindSlider(QSlider *slider, const QString &keyPath, double scale)
{
    const QPointer<QSlider> guarded = slider;
    bind(slider, {keyPath}, [this, guarded, keyPath, scale] {
        if (m_content)
            guarded->setValue(static_cast<int>(std::lround(value(keyPath).toDouble() * scale)));
    });
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [this, keyPath, scale](int position) { setValue(QVariant(position / scale), keyPath); });
}

void PresetObjectController::bindText(QLineEdit *field, const QString &keyPath)
{
    const QPointer<QLineEdit> guarded = field;
    auto show = [this, guarded, keyPath] {
        if (m_content && guarded)
            guarded->setText(value(keyPath).toString());
    };
    bind(field, {keyPath}, show);
    QObject::connect(field, &QLineEdit::editingFinished, field, [this, guarded, keyPath, show] {
        if (!guarded || !m_content)
            return;
        setValue(QVariant(guarded->text()), keyPath);
        // The validator may have repaired the text: show what was stored.
        const QSignalBlocker blocker(guarded);
        show();
    });
}

void PresetObjectController::bindLabel(QLabel *label, const QString &keyPath)
{
    const QPointer<QLabel> guarded = label;
    bind(label, {keyPath},
         [this, guarded, keyPath] { guarded->setText(m_content ? value(keyPath).toString() : QString()); });
}

namespace {
const char *const kEnabledKeyProperty = "vkEnabledKey";
const char *const kEnabledInvertProperty = "vkEnabledInvert";
} // namespace

bool PresetObjectController::enabledFor(const QWidget *widget) const
{
    if (!m_content || !widget)
        return false;
    const QString key = widget->property(kEnabledKeyProperty).toString();
    if (key.isEmpty())
        return true;
    return value(key).toBool() != widget->property(kEnabledInvertProperty).toBool();
}

void PresetObjectController::bindEnabled(QWidget *widget, const QString &keyPath, bool invert)
{
    widget->setProperty(kEnabledKeyProperty, keyPath);
    widget->setProperty(kEnabledInvertProperty, invert);
    const QPointer<QWidget> guarded = widget;
    observe(keyPath, [this, guarded] {
        if (guarded)
            guarded->setEnabled(enabledFor(guarded));
    });
    widget->setEnabled(enabledFor(widget));
}

namespace {
bool popupValuesMatch(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    const auto isNumber = [](const QVariant &v) {
        const int id = v.metaType().id();
        return id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong || id == QMetaType::ULongLong
               || id == QMetaType::Float || id == QMetaType::Double;
    };
    if (isNumber(a) && isNumber(b))
        return std::abs(a.toDouble() - b.toDouble()) < 1e-4;
    return a == b;
}
} // namespace

void PresetObjectController::bindPopup(QComboBox *popup, const QString &keyPath,
                                       std::function<QList<QVariantMap>()> rows, const QString &valueKey,
                                       const QStringList &listKeyPaths)
{
    const QPointer<QComboBox> guarded = popup;
    bind(popup, QStringList {keyPath} + listKeyPaths, [this, guarded, keyPath, rows, valueKey] {
        guarded->clear();
        if (!m_content)
            return;
        const QVariant current = value(keyPath);
        int selected = -1;
        for (const QVariantMap &row : rows()) {
            guarded->addItem(row.value(QStringLiteral("name")).toString(), row.value(valueKey));
            if (selected < 0 && popupValuesMatch(row.value(valueKey), current))
                selected = guarded->count() - 1;
        }
        guarded->setCurrentIndex(selected);
    });
    QObject::connect(popup, &QComboBox::activated, popup, [this, guarded, keyPath](int index) {
        if (!guarded || !m_content || index < 0)
            return;
        setValue(guarded->itemData(index), keyPath);
    });
}
