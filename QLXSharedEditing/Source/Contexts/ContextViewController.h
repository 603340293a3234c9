#pragma once
// The base of the editing contexts: small modal panels the editing window
// shows for an operation that needs a few settings and a confirmation. The
// owner (the feedback handler) drives a context: it sets itself as handler,
// loads the view, sets the model objects, shows the panel, calls
// startEditingInContext (presenting the error on false), asks
// canCancelOperation before closing it as cancelled, and calls goingAway
// when it removes the panel. OK and Cancel are reported to the handler; an
// error the handler answers with is presented to the user.
//
// The panel is made in code by loadView (a subclass adds its controls to
// the dark panel background and calls addButtonRow for OK and Cancel).
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Contexts/ContextUIFeedbackHandler.h"

#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QPointer>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QPushButton;

namespace plat {
class Observable;
} // namespace plat

class QLXSHAREDEDITING_EXPORT ContextViewController : public ViewController
{
public:
    using ModelObject = std::shared_ptr<plat::Observable>;
    using ModelObjects = std::vector<ModelObject>;

    ContextViewController();
    ~ContextViewController() override;

    std::shared_ptr<ContextUIFeedbackHandler> feedbackHandler() const { return m_feedbackHandler.lock(); }
    void setFeedbackHandler(const std::weak_ptr<ContextUIFeedbackHandler> &handler) { m_feedbackHandler = handler; }

    // The objects under edit: a list, or a single object.
    void setModelObjects(const ModelObjects &objects);
    void setModelObject(const ModelObject &object);
    // The list when the content is one, else nothing.
    std::optional<ModelObjects> modelObjectsAsArray() const;
    // The list's first object, or the single object.
    ModelObject modelObjectAsSingleObject() const;

    // Called once the panel is shown; the base answers true.
    virtual bool startEditingInContext(plat::ErrorPtr *error = nullptr);
    // Called when the owner removes the panel.
    virtual void goingAway();
    // Whether the owner may close the context as cancelled, with an optional
    // message for its feedback area (none: the owner's own).
    virtual bool canCancelOperation(QObject *sender, QString *cancellationMessage);

    // The actions of the OK and Cancel buttons.
    virtual void okButton();
    virtual void cancelButton();

    QPushButton *okButtonView() const { return m_okButton; }
    QPushButton *cancelButtonView() const { return m_cancelButton; }

    // The error the handler answered with is shown through this (the
    // model's presenter by default); tests and owners may replace it.
    using ErrorPresenter = std::function<void(const plat::ErrorPtr &error)>;
    void setErrorPresenter(ErrorPresenter presenter) { m_errorPresenter = std::move(presenter); }

protected:
    // The dark panel with a vertical layout; subclasses add to it.
    void loadView() override;
    QBoxLayout *panelLayout() const { return m_panelLayout; }
    // Adds the OK and Cancel buttons (titles from the string table) at the
    // end of the panel.
    void addButtonRow();
    void presentHandlerError(const plat::ErrorPtr &error) const;

private:
    std::weak_ptr<ContextUIFeedbackHandler> m_feedbackHandler;
    ModelObjects m_modelObjects;
    bool m_contentIsArray = false;
    QPointer<QPushButton> m_okButton;
    QPointer<QPushButton> m_cancelButton;
    QBoxLayout *m_panelLayout = nullptr;
    ErrorPresenter m_errorPresenter;
};
