#pragma once
// A text label that greys its text while disabled: disabling stores the
// current text colour (once, while still enabled) and shows the tertiary
// label colour; enabling brings the stored colour back.
//
// Call DisableableLabel::setEnabled (it hides QWidget's).
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtGui/QColor>
#include <QtWidgets/QLabel>

#include <optional>

class QLXSHAREDMODERN_EXPORT DisableableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit DisableableLabel(QWidget *parent = nullptr);
    explicit DisableableLabel(const QString &text, QWidget *parent = nullptr);
    ~DisableableLabel() override;

    void setEnabled(bool enabled);

    // The text colour shown (in every state of the palette).
    QColor textColor() const;
    void setTextColor(const QColor &colour);
    // The desktop's colour for the least important text.
    static QColor tertiaryLabelColor();

    // nullopt until the label is first disabled.
    const std::optional<QColor> &storedTextColor() const { return m_storedTextColor; }
    void setStoredTextColor(const std::optional<QColor> &colour) { m_storedTextColor = colour; }

private:
    std::optional<QColor> m_storedTextColor;
};
