#include "QLXSharedEditing/Source/PropertyAnimation/PresentationPropertyAnimatorNotifications.h"

PresentationPropertyAnimatorNotifications::~PresentationPropertyAnimatorNotifications() = default;

void PresentationPropertyAnimatorNotifications::presentationAnimatorCompleted(
    const std::shared_ptr<PresentationPropertyAnimator> &)
{}

void PresentationPropertyAnimatorNotifications::presentationAnimatorAnimatedValueChanged(
    const std::shared_ptr<PresentationPropertyAnimator> &)
{}

void PresentationPropertyAnimatorNotifications::presentationTransactionCompleted(
    const std::shared_ptr<PropertyAnimationTransaction> &)
{}
