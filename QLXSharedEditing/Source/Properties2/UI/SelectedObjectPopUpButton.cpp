#include "QLXSharedEditing/Source/Properties2/UI/SelectedObjectPopUpButton.h"

#include <QtCore/QEvent>

SelectedObjectPopUpButton::SelectedObjectPopUpButton(QWidget *parent)
    : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit selectedObjectChanged(selectedObject()); });
}

SelectedObjectPopUpButton::~SelectedObjectPopUpButton() = default;

void SelectedObjectPopUpButton::setEntries(const QVariantList &entries)
{
    const QSignalBlocker quiet(this);
    clear();
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        addItem(map.value(QStringLiteral("value")).toString(), map.value(QStringLiteral("object")));
    }
    setCurrentIndex(-1);
}

QVariant SelectedObjectPopUpButton::selectedObject() const
{
    return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant();
}

void SelectedObjectPopUpButton::setSelectedObject(const QVariant &object) { setCurrentIndex(indexOfObject(object)); }

int SelectedObjectPopUpButton::indexOfObject(const QVariant &object) const
{
    bool ok = false;
    const qlonglong wanted = object.toLongLong(&ok);
    for (int i = 0; ok && i < count(); ++i)
        if (itemData(i).toLongLong() == wanted)
            return i;
    return -1;
}

bool SelectedObjectPopUpButton::event(QEvent *event)
{
    // A binding marks a selection with several values: no entry is chosen.
    if (event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == "plat.selectionMarker"
        && property("plat.selectionMarker").isValid())
        setCurrentIndex(-1);
    return QComboBox::event(event);
}
