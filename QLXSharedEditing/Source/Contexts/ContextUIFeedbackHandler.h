#pragma once
// The owner of an editing context (the editing window): it shows the
// context's messages, carries out or abandons the operation when the context
// reports OK or Cancel, and may swap the context's panel for another view.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

class ContextViewController;
class QWidget;

class QLXSHAREDEDITING_EXPORT ContextUIFeedbackHandler
{
public:
    virtual ~ContextUIFeedbackHandler() = default;

    // Shows the message in the owner's feedback area.
    virtual void contextFeedbackChangeUserInterfaceFeedbackMessage(const QString &message) { (void)message; }
    // Carries out the operation and closes the context; false with *error
    // when it fails.
    virtual bool contextFeedbackOKButtonPressed(ContextViewController *context, plat::ErrorPtr *error) = 0;
    // Abandons the operation and closes the context.
    virtual bool contextFeedbackCancelButtonPressed(ContextViewController *context, plat::ErrorPtr *error) = 0;
    // Replaces the context's panel by the view.
    virtual void contextFeedbackSwitchContextViewTo(QWidget *view) { (void)view; }
};
