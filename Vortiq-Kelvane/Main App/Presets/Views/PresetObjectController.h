#pragma once
// The object controller between a preset view's controls and the preset it
// shows. Controls and observers name preset properties by key paths made of
// "selection." and the property name ("selection.startRecordingAtTime").
//
// A bound control shows the property of the current content and follows its
// changes; a user edit goes through the preset's validator and then its
// setter (the preset announces the change, so every other view showing the
// same preset follows). Replacing the content re-reads every bound control
// and calls every observer once.
//
// With no content, bound controls are disabled and show nothing new; edits
// change nothing.
//
// Threads: the main thread (widgets). Preset changes announced elsewhere
// are carried to the main queue.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <map>
#include <memory>

class Preset;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

class VORTIQKELVANEAPP_EXPORT PresetObjectController
{
public:
    PresetObjectController();
    ~PresetObjectController();
    PresetObjectController(const PresetObjectController &) = delete;
    PresetObjectController &operator=(const PresetObjectController &) = delete;

    std::shared_ptr<Preset> content() const { return m_content; }
    void setContent(const std::shared_ptr<Preset> &preset);

    // "selection.name" -> "name"; other text unchanged.
    static QString propertyKey(const QString &keyPath);

    // --- Values --------------------------------------------------------------
    QVariant value(const QString &keyPath) const;
    // Validates (the preset repairs bad input) and stores; false without content.
    bool setValue(QVariant value, const QString &keyPath);

    // --- Observers -------------------------------------------------------------
    // Called on the main thread after each change of the key of the current
    // content, and once whenever the content is replaced.
    int observe(const QString &keyPath, std::function<void()> callback);
    void removeObservation(int id);

    // --- Bindings --------------------------------------------------------------
    // A checkbox or radio button showing a BOOL. A radio button shows
    // `value != invert` and, when the user turns it on, stores `!invert`.
    void bindChecked(QAbstractButton *button, const QString &keyPath, bool invert = false);
    // A slider showing a number times `scale` (slider units per model unit).
    void bindSlider(QSlider *slider, const QString &keyPath, double scale);
    // A text field: shows the value as text, stores it on editing finished.
    void bindText(QLineEdit *field, const QString &keyPath);
    // A label showing a value as text.
    void bindLabel(QLabel *label, const QString &keyPath);
    // Enables the widget while the BOOL (negated with invert) holds; other
    // bindings of the widget keep to it.
    void bindEnabled(QWidget *widget, const QString &keyPath, bool invert = false);
    // A pop-up of table rows: shows each row's "name", stores its
    // `valueKey` entry; the row whose value equals the property is selected
    // (none when no row does). The rows are read again whenever one of
    // `listKeyPaths` changes or reloadPopup() is called.
    void bindPopup(QComboBox *popup, const QString &keyPath, std::function<QList<QVariantMap>()> rows,
                   const QString &valueKey, const QStringList &listKeyPaths = {});
    // Whether the bound widget may be used now (content, and bindEnabled's key).
    bool enabledFor(const QWidget *widget) const;
    // A general binding: refresh runs at once, on each change of the keys and
    // on a new content; the widget is disabled without content.
    void bind(QWidget *control, const QStringList &keyPaths, std::function<void()> refresh);

private:
    struct Observation
    {
        QString key;
        std::function<void()> callback;
        plat::ObservationToken token;
    };
    void attach(Observation &observation);
    void notify(int id);

    std::shared_ptr<Preset> m_content;
    std::map<int, Observation> m_observations;
    int m_nextId = 1;
    std::shared_ptr<bool> m_alive;
};
