#pragma once
// Ties a property of a widget (a Qt property with a change signal: "value"
// of a slider or spin box, "checked" of a check box, "text" of a line edit,
// "currentIndex" of a pop-up, a colour or a position of our own controls)
// to "selection.<key path>" of an array controller. The widget shows the
// selection's common value; a selection without one shows its marker (a
// check box goes to its third state, a line edit shows "Multiple Values" as
// its placeholder; no or an inapplicable selection disables the widget).
// A change the user makes is written to every selected object, either as
// it happens (continuous) or when the edit ends (a slider let go, a field
// left or Return pressed); a value the objects refuse puts the widget back.
//
// A binding is a child of its widget and unbinds when either goes, or when
// the array controller goes.
//
// Threads: main thread only.
#include "PlatformBindingsExport.h"

#include "Platform/Bindings/ArrayController.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace plat {

// Continuous: every change is written at once, else when the edit ends.
// Validates immediately: the objects check a value before it is written.
struct PropertyBindingOptions
{
    bool continuouslyUpdatesValue = true;
    bool validatesImmediately = true;
    // A slider shows the model's value times this (its positions are whole
    // numbers) and writes its position divided by it.
    double sliderScale = 1.0;
    // Conversions between what the widget shows and the model's values
    // (formatters); fromView answers nothing for text it refuses.
    std::function<QVariant(const QVariant &)> toView;
    std::function<std::optional<QVariant>(const QVariant &)> fromView;
};

class PLAT_BINDINGS_EXPORT PropertyBinding : public QObject
{
    Q_OBJECT

public:
    using Options = PropertyBindingOptions;

    // "selection.<key path>": the key path of the selection.
    static QString keyPathOfControllerPath(const QString &controllerPath);

    // Binds the widget's property (replacing an earlier binding of that
    // name); null when the widget has no such writable property or the path
    // does not start with "selection.". A property without a change signal
    // only shows the model.
    static PropertyBinding *bind(QWidget *widget, const QString &bindingName,
                                 const std::shared_ptr<ArrayController> &controller, const QString &controllerPath,
                                 Options options = {});
    static PropertyBinding *bindingOf(const QWidget *widget, const QString &bindingName);
    static void unbind(QWidget *widget, const QString &bindingName);

    ~PropertyBinding() override;

    QWidget *widget() const { return m_widget; }
    const QString &bindingName() const { return m_bindingName; }
    const QString &keyPath() const { return m_keyPath; }
    // The error of the last refused write (null after a good one).
    ErrorPtr lastError() const { return m_lastError; }
    // Shows the selection's value again.
    void updateFromModel();
    // Writes what the widget shows now, as at the end of an edit.
    void commitEditing() { writeToModel(); }

private slots:
    void widgetValueChanged();
    void widgetEditingFinished();

private:
    PropertyBinding(QWidget *widget, QString bindingName, std::shared_ptr<ArrayController> controller, QString keyPath,
                    Options options);
    void writeToModel();
    void showMarker(SelectionMarker::Kind kind);
    bool scalesValue() const;
    QVariant toWidget(const QVariant &value) const;
    QVariant fromWidget(const QVariant &value) const;

    QPointer<QWidget> m_widget;
    QString m_bindingName;
    std::weak_ptr<ArrayController> m_controller;
    QString m_keyPath;
    Options m_options;
    ObservationToken m_token;
    ErrorPtr m_lastError;
    bool m_updating = false;
    QString m_placeholder; // a line edit's own placeholder, shown again after a marker
};

} // namespace plat
