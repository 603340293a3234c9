#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include "QLXSharedModern/AppKit/LayoutAdditions.h"

#include <QtWidgets/QWidget>

BaseViewController::BaseViewController() = default;

BaseViewController::~BaseViewController() = default;

QString BaseViewController::sceneClassName() const { return QStringLiteral("BaseViewController"); }

void BaseViewController::updateViewConstraints()
{
    QWidget *ownView = isViewLoaded() ? view() : nullptr;
    if (!m_haveSetConstraints && ownView && ownView->parentWidget()) {
        if (automaticallyKillExistingConstraints())
            LayoutAdditions::removeAllConstraints(ownView);
        m_haveSetConstraints = setupConstraintsPossibly();
    }
    ViewController::updateViewConstraints();
}

bool BaseViewController::setupConstraintsPossibly()
{
    setupConstraints();
    return true;
}

void BaseViewController::setupConstraints() {}

bool BaseViewController::automaticallyKillExistingConstraints() const { return true; }
