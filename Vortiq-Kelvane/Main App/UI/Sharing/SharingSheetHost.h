#pragma once
// Where the sharing code shows its sheets and its errors. Sheets go over the
// window of the controller set here; without one, over the content of the
// application's main window; with neither, the sheet is made and kept but
// not shown, and the work it stands for goes on. Errors go to the presenter
// set here, else to the application delegate's presentError(), else to an
// alert.
//
// Threads: the main thread (sheets are widgets; errors are shown there).
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"

#include <functional>
#include <memory>

class ViewController;

class VORTIQKELVANEAPP_EXPORT SharingSheetHost
{
public:
    using ErrorPresenter = std::function<void(const plat::ErrorPtr &error)>;

    SharingSheetHost() = delete;

    // The controller that presents sharing sheets (held weakly); null puts
    // the main window back.
    static void setPresentingViewController(const std::shared_ptr<ViewController> &controller);
    static std::shared_ptr<ViewController> presentingViewController();
    // Presents the sheet over the presenting controller's window; false when
    // there is none.
    static bool presentSheet(const std::shared_ptr<ViewController> &sheet);
    // Dismisses the sheet when it is presented; false when it was not.
    static bool dismissSheet(const std::shared_ptr<ViewController> &sheet);

    static void setErrorPresenter(ErrorPresenter presenter);
    // Shows the error once; a null error shows nothing.
    static void presentError(const plat::ErrorPtr &error);
};
