#pragma once
// The freeze-frame context: a duration slider shown in seconds ("2.30s")
// and whether to freeze only the selected objects. The freezing is the
// owner's, with these settings, on OK.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Contexts/ContextViewController.h"

#include <QtCore/QPointer>

class NumberFormatter;
class QCheckBox;
class QLabel;
class QSlider;

class QLXSHAREDEDITING_EXPORT FreezeFrameContext : public ContextViewController
{
public:
    static std::shared_ptr<FreezeFrameContext> context();
    ~FreezeFrameContext() override;

    bool selectedObjectsOnly() const { return m_selectedObjectsOnly; }
    void setSelectedObjectsOnly(bool only);
    // The freeze duration in seconds (the slider's value).
    double durationSeconds() const;
    void setDurationSeconds(double seconds);
    QSlider *durationSlider() const { return m_durationSlider; }
    QLabel *secondsLabel() const { return m_secondsLabel; }

protected:
    FreezeFrameContext();
    void loadView() override;

private:
    void showDuration();

    bool m_selectedObjectsOnly = false;
    QPointer<QSlider> m_durationSlider;
    QPointer<QLabel> m_secondsLabel;
    QPointer<QCheckBox> m_selectedOnlyBox;
    std::shared_ptr<NumberFormatter> m_secondsFormatter;
};
