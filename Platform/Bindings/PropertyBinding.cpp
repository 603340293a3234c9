#include "Platform/Bindings/PropertyBinding.h"

#include <QtCore/QMetaProperty>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <cmath>

namespace plat {

namespace {
const QString kSelectionPrefix = QStringLiteral("selection.");
const char *const kBindingNameProperty = "plat.bindingName";
} // namespace

QString PropertyBinding::keyPathOfControllerPath(const QString &controllerPath)
{
    return controllerPath.startsWith(kSelectionPrefix) ? controllerPath.mid(kSelectionPrefix.size()) : QString();
}

PropertyBinding *PropertyBinding::bind(QWidget *widget, const QString &bindingName,
                                       const std::shared_ptr<ArrayController> &controller,
                                       const QString &controllerPath, Options options)
{
    const QString keyPath = keyPathOfControllerPath(controllerPath);
    if (!widget || !controller || keyPath.isEmpty())
        return nullptr;
    const QMetaObject *meta = widget->metaObject();
    const int index = meta->indexOfProperty(bindingName.toLatin1().constData());
    if (index < 0 || !meta->property(index).isWritable())
        return nullptr;
    unbind(widget, bindingName);
    auto *binding = new PropertyBinding(widget, bindingName, controller, keyPath, options);
    return binding;
}

PropertyBinding *PropertyBinding::bindingOf(const QWidget *widget, const QString &bindingName)
{
    if (!widget)
        return nullptr;
    for (QObject *child : widget->children())
        if (auto *binding = dynamic_cast<PropertyBinding *>(child))
            if (binding->m_bindingName == bindingName)
                return binding;
    return nullptr;
}

void PropertyBinding::unbind(QWidget *widget, const QString &bindingName) { delete bindingOf(widget, bindingName); }

PropertyBinding::PropertyBinding(QWidget *widget, QString bindingName, std::shared_ptr<ArrayController> controller,
                                 QString keyPath, Options options)
    : QObject(widget)
    , m_widget(widget)
    , m_bindingName(std::move(bindingName))
    , m_controller(controller)
    , m_keyPath(std::move(keyPath))
    , m_options(options)
{
    setProperty(kBindingNameProperty, m_bindingName);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        m_placeholder = edit->placeholderText();
    const QMetaObject *meta = widget->metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty(m_bindingName.toLatin1().constData()));
    // A property without a change signal only shows the model (a label).
    if (property.hasNotifySignal())
        QMetaObject::connect(widget, property.notifySignalIndex(), this,
                             metaObject()->indexOfSlot("widgetValueChanged()"));
    // The end of an edit, for bindings that write only then.
    if (auto *slider = qobject_cast<QAbstractSlider *>(widget))
        connect(slider, &QAbstractSlider::sliderReleased, this, &PropertyBinding::widgetEditingFinished);
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        connect(spin, &QAbstractSpinBox::editingFinished, this, &PropertyBinding::widgetEditingFinished);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        connect(edit, &QLineEdit::editingFinished, this, &PropertyBinding::widgetEditingFinished);
    m_token = controller->observeSelection(m_keyPath, [this] { updateFromModel(); });
    updateFromModel();
}

PropertyBinding::~PropertyBinding() { m_token.cancel(); }

void PropertyBinding::updateFromModel()
{
    const std::shared_ptr<ArrayController> controller = m_controller.lock();
    if (!m_widget || !controller)
        return;
    const QVariant value = controller->value(m_keyPath);
    m_updating = true;
    if (const std::optional<SelectionMarker::Kind> kind = ArrayController::markerKind(value)) {
        showMarker(*kind);
    } else {
        m_widget->setEnabled(true);
        m_widget->setProperty("plat.selectionMarker", QVariant());
        if (auto *check = qobject_cast<QCheckBox *>(m_widget.data());
            check && m_bindingName == QLatin1String("checked"))
            check->setTristate(false);
        if (auto *edit = qobject_cast<QLineEdit *>(m_widget.data()))
            edit->setPlaceholderText(m_placeholder);
        m_widget->setProperty(m_bindingName.toLatin1().constData(), toWidget(value));
    }
    m_updating = false;
}

bool PropertyBinding::scalesValue() const
{
    return m_options.sliderScale != 1.0 && m_options.sliderScale != 0.0
           && qobject_cast<QAbstractSlider *>(m_widget.data()) && m_bindingName == QLatin1String("value");
}

QVariant PropertyBinding::toWidget(const QVariant &value) const
{
    if (m_options.toView)
        return m_options.toView(value);
    if (!scalesValue())
        return value;
    return QVariant(int(std::lround(value.toDouble() * m_options.sliderScale)));
}

QVariant PropertyBinding::fromWidget(const QVariant &value) const
{
    if (!scalesValue())
        return value;
    return QVariant(value.toDouble() / m_options.sliderScale);
}

void PropertyBinding::showMarker(SelectionMarker::Kind kind)
{
    m_widget->setProperty("plat.selectionMarker", int(kind));
    if (kind != SelectionMarker::Multiple) {
        m_widget->setEnabled(false);
        return;
    }
    m_widget->setEnabled(true);
    if (auto *check = qobject_cast<QCheckBox *>(m_widget.data()); check && m_bindingName == QLatin1String("checked")) {
        check->setTristate(true);
        check->setCheckState(Qt::PartiallyChecked);
    } else if (auto *edit = qobject_cast<QLineEdit *>(m_widget.data())) {
        edit->clear();
        edit->setPlaceholderText(QStringLiteral("Multiple Values"));
    }
}

void PropertyBinding::widgetValueChanged()
{
    if (m_updating)
        return;
    // A check box clicked out of its mixed state takes a plain state.
    if (auto *check = qobject_cast<QCheckBox *>(m_widget.data()); check && check->isTristate()) {
        m_updating = true;
        check->setTristate(false);
        m_updating = false;
    }
    if (m_options.continuouslyUpdatesValue)
        writeToModel();
}

void PropertyBinding::widgetEditingFinished()
{
    if (m_updating || m_options.continuouslyUpdatesValue)
        return;
    writeToModel();
}

void PropertyBinding::writeToModel()
{
    const std::shared_ptr<ArrayController> controller = m_controller.lock();
    if (!m_widget || !controller)
        return;
    const QVariant shown = m_widget->property(m_bindingName.toLatin1().constData());
    QVariant value = fromWidget(shown);
    if (m_options.fromView) {
        const std::optional<QVariant> converted = m_options.fromView(shown);
        if (!converted) {
            m_lastError = Error::make(kKeyValueCodingErrorDomain, kKeyValueValidationError,
                                      QStringLiteral("The value is not valid here."));
            updateFromModel();
            return;
        }
        value = *converted;
    }
    // Nothing to write when the objects already hold it.
    if (controller->value(m_keyPath) == value) {
        m_lastError.reset();
        return;
    }
    ErrorPtr error;
    if (controller->setValue(value, m_keyPath, &error)) {
        m_lastError.reset();
        return;
    }
    // Refused: the widget shows what the objects hold.
    m_lastError = error;
    updateFromModel();
}

} // namespace plat
