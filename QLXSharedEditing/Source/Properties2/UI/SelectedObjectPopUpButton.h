#pragma once
// A pop-up button whose entries each stand for an object (a style number):
// filled from a list of {"value": title, "object": represented object}
// entries, its "selectedObject" property is what bindings read and write.
// An object that no entry represents, and a selection with several
// different values, show no entry.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include <QtCore/QVariant>
#include <QtWidgets/QComboBox>

class QLXSHAREDEDITING_EXPORT SelectedObjectPopUpButton : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(
        QVariant selectedObject READ selectedObject WRITE setSelectedObject NOTIFY selectedObjectChanged USER true)

public:
    explicit SelectedObjectPopUpButton(QWidget *parent = nullptr);
    ~SelectedObjectPopUpButton() override;

    // Replaces the entries.
    void setEntries(const QVariantList &entries);
    // Null when no entry is chosen.
    QVariant selectedObject() const;
    void setSelectedObject(const QVariant &object);
    // The index of the entry representing the object; -1 when none.
    int indexOfObject(const QVariant &object) const;

signals:
    void selectedObjectChanged(const QVariant &object);

protected:
    bool event(QEvent *event) override;
};
