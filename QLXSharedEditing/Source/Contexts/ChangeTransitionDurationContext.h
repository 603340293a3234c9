#pragma once
// The context that changes a transition's duration: a seconds field that
// starts at the last custom duration. OK stores the typed duration as the
// new last custom duration (the owner then applies it); Cancel stores
// nothing. A field left empty or holding no number shows the previous
// duration again; a duration that is not finite is refused the same way,
// and one below the shortest transition (0.1 s) is raised to it.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Contexts/ContextViewController.h"

#include <QtCore/QPointer>

class BlackBoxView;
class NumberFormatter;
class QLineEdit;

class QLXSHAREDEDITING_EXPORT ChangeTransitionDurationContext : public ContextViewController
{
public:
    static constexpr double kMinimumDurationSeconds = 0.1;

    static std::shared_ptr<ChangeTransitionDurationContext> context();
    ~ChangeTransitionDurationContext() override;

    double transitionDuration() const { return m_transitionDuration; }
    void setTransitionDuration(double seconds);
    QLineEdit *durationTextField() const { return m_durationTextField; }

    bool startEditingInContext(plat::ErrorPtr *error = nullptr) override;
    // The field's end of editing: an empty field or one without a usable
    // number shows the duration again. Editing may always end.
    bool textShouldEndEditing();
    void okButton() override;

protected:
    ChangeTransitionDurationContext();
    void loadView() override;
    // Ends the field's editing; false when the field keeps the focus.
    virtual bool windowMakesItselfFirstResponder();

private:
    std::optional<double> typedDuration() const;
    void showDuration();

    double m_transitionDuration = 0;
    QPointer<QLineEdit> m_durationTextField;
    QPointer<BlackBoxView> m_buttonUnderlay;
    std::shared_ptr<NumberFormatter> m_formatter;
};
