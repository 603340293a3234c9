#pragma once
// What the observers of a property-animation transaction hear: each
// animation's new value, each animation's end and the transaction's end.
// Every method has an empty default.
//
// Threads: called on the thread that ticks the transaction (the main
// thread), with no lock of the transaction held.
#include "QLXSharedEditingExport.h"

#include <memory>

class PresentationPropertyAnimator;
class PropertyAnimationTransaction;

class QLXSHAREDEDITING_EXPORT PresentationPropertyAnimatorNotifications
{
public:
    virtual ~PresentationPropertyAnimatorNotifications();

    virtual void presentationAnimatorCompleted(const std::shared_ptr<PresentationPropertyAnimator> &animator);
    virtual void presentationAnimatorAnimatedValueChanged(
        const std::shared_ptr<PresentationPropertyAnimator> &animator);
    virtual void presentationTransactionCompleted(const std::shared_ptr<PropertyAnimationTransaction> &transaction);
};
