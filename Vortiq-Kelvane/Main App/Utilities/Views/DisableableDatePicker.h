#pragma once
// A date picker that can show an empty date: without a date its text is
// invisible while it is disabled; with one, disabled shows it in the
// disabled text colour, and enabling restores the text colour it had.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include <QtGui/QColor>
#include <QtWidgets/QDateTimeEdit>

class VORTIQKELVANEAPP_EXPORT DisableableDatePicker : public QDateTimeEdit
{
public:
    explicit DisableableDatePicker(QWidget *parent = nullptr);

    void setEnabled(bool enabled);
    // An invalid date clears it.
    void setDateValue(const QDateTime &date);
    bool hasValidDate() const { return m_hasValidDate; }
    QColor textColor() const;
    QColor storedTextColor() const { return m_storedTextColor; }

private:
    void setTextColor(const QColor &colour);

    QColor m_storedTextColor;
    bool m_hasValidDate = false;
};
