// The editor's feedback message: a short text over the top of the window,
// shown for a given time; a new message replaces the one on screen and
// restarts the countdown. Messages are dropped until the editor has
// welcomed the user.
#include "UI/Editing/EditingViewController.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/QLXTextLayer.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/Transaction.h"

#include <QtCore/QTimer>

void EditingViewController::setFeedbackMessage(const QString &message, float delaySeconds)
{
    if (!m_canShowMessagesNow.load())
        return;
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    Serializer::dispatchOnMainIfRequired([weakSelf, message, delaySeconds] {
        const auto editor = weakSelf.lock();
        if (!editor || !editor->m_feedbackMessageLayer)
            return;
        const std::shared_ptr<QLXTextLayer> layer = editor->m_feedbackMessageLayer;
        plat::Transaction::flush();
        plat::Transaction::begin();
        plat::Transaction::setAnimationDuration(0);
        plat::Transaction::setDisableActions(true);
        layer->setTextAndWidth(message);
        plat::Transaction::commit();
        // The pending hide is cancelled; this message's own hide follows.
        const int generation = ++*editor->m_hideGeneration;
        const std::weak_ptr<int> counter = editor->m_hideGeneration;
        const std::weak_ptr<QLXTextLayer> weakLayer = layer;
        QTimer::singleShot(int(std::max(0.0f, delaySeconds) * 1000.0f), [counter, generation, weakLayer] {
            const auto current = counter.lock();
            const auto shown = weakLayer.lock();
            if (current && shown && *current == generation)
                shown->hide();
        });
    });
}

void EditingViewController::hideFeedbackMessage()
{
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    Serializer::dispatchOnMainIfRequired([weakSelf] {
        const auto editor = weakSelf.lock();
        if (!editor || !editor->m_feedbackMessageLayer)
            return;
        ++*editor->m_hideGeneration;
        editor->m_feedbackMessageLayer->hide();
    });
}

void EditingViewController::redrawQueueNotification(const RedrawReasonPtr &reason)
{
    if (!reason || !reason->hasFlags(kRedrawRemoveHelpfullArea))
        return;
    // A trim adjustment started: the outline goes (on the main thread).
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    Serializer::asyncOnMain([weakSelf] {
        if (const auto editor = weakSelf.lock())
            editor->hideHelpfulAreaIndicator();
    });
}

QStringList EditingViewController::redrawObserverClassNames() const
{
    return {QStringLiteral("EditingViewController"), QStringLiteral("BaseViewController")};
}
