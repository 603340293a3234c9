#include "UI/Sharing/SharingSheetHost.h"

#include "App/AppDelegate.h"
#include "App/KelvaneApp.h"
#include "App/VortiqMainWindowController.h"

#include "QLXShared/Source/Utils/QLXAlert.h"
#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QMainWindow>

namespace {

std::weak_ptr<ViewController> &presenterSlot()
{
    static std::weak_ptr<ViewController> presenter; // main thread
    return presenter;
}

SharingSheetHost::ErrorPresenter &errorPresenterSlot()
{
    static SharingSheetHost::ErrorPresenter presenter; // main thread
    return presenter;
}

} // namespace

void SharingSheetHost::setPresentingViewController(const std::shared_ptr<ViewController> &controller)
{
    presenterSlot() = controller;
}

std::shared_ptr<ViewController> SharingSheetHost::presentingViewController()
{
    if (auto chosen = presenterSlot().lock())
        return chosen;
    if (VortiqMainWindowController *main = KelvaneApp::mainWindowController())
        return main->contentViewController();
    return nullptr;
}

bool SharingSheetHost::presentSheet(const std::shared_ptr<ViewController> &sheet)
{
    const auto presenter = presentingViewController();
    if (!presenter || !sheet)
        return false;
    presenter->presentViewControllerAsSheet(sheet);
    return true;
}

bool SharingSheetHost::dismissSheet(const std::shared_ptr<ViewController> &sheet)
{
    if (!sheet)
        return false;
    const auto presenter = sheet->presentingViewController();
    if (!presenter)
        return false;
    presenter->dismissViewController(sheet);
    return true;
}

void SharingSheetHost::setErrorPresenter(ErrorPresenter presenter) { errorPresenterSlot() = std::move(presenter); }

void SharingSheetHost::presentError(const plat::ErrorPtr &error)
{
    if (!error)
        return;
    if (const ErrorPresenter presenter = errorPresenterSlot()) {
        presenter(error);
        return;
    }
    if (AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate()) {
        delegate->presentError(error);
        return;
    }
    auto alert = QLXAlert::alertWithSingleButton(error->localizedDescription(),
                                                 QCoreApplication::translate("SharingSheetHost", "OK"), "%@",
                                                 error->localizedRecoverySuggestion());
    if (alert)
        alert->runModal();
}
