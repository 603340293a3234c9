#pragma once
// The base of most view controllers: builds the controller's constraints
// exactly once, at the first constraints pass in which its view sits inside
// another view.
//
// At each pass while the constraints are not set up and the view has a
// superview: the view's own constraints are removed first (unless the class
// answers false to automaticallyKillExistingConstraints()), then
// setupConstraintsPossibly() decides whether the set-up happened. A view
// without a superview is left alone.
//
// Threads: the main thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ViewControllers/ViewController.h"

class QLXSHAREDMODERN_EXPORT BaseViewController : public ViewController
{
public:
    BaseViewController();
    ~BaseViewController() override;

    QString sceneClassName() const override;

    void updateViewConstraints() override;
    // Calls setupConstraints() and answers true. Subclasses answer false
    // while they cannot lay out yet; the set-up is then tried at the next pass.
    virtual bool setupConstraintsPossibly();
    // Builds the controller's constraints; subclasses override it.
    virtual void setupConstraints();

    bool haveSetConstraints() const { return m_haveSetConstraints; }
    void setHaveSetConstraints(bool haveSetConstraints) { m_haveSetConstraints = haveSetConstraints; }

    // True: the view's constraints from before the set-up are removed. A
    // subclass answers false to keep them.
    virtual bool automaticallyKillExistingConstraints() const;

private:
    bool m_haveSetConstraints = false;
};
