#pragma once
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QEvent;
class QWidget;

// One placement relation of an editing context's panel to the timeline's
// view (EditingViewControllerContexts.cpp): its horizontal centre, or its
// bottom edge, equals the timeline's horizontal centre, or top edge, plus
// the constant (y downwards). Applied when the constant or the timeline's
// geometry changes. Main thread.
class VORTIQKELVANEAPP_EXPORT ContextPlacementConstraint : public QObject
{
public:
    enum class Attribute { CentreX, Bottom };
    ContextPlacementConstraint(Attribute attribute, QWidget *context, QWidget *timeline, double constant);
    ~ContextPlacementConstraint() override;
    Attribute attribute() const { return m_attribute; }
    double constant() const { return m_constant; }
    void setConstant(double constant);
    void apply() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Attribute m_attribute;
    QPointer<QWidget> m_context;
    QPointer<QWidget> m_timeline;
    double m_constant;
};
