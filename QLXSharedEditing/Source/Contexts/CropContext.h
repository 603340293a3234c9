#pragma once
// The crop editing context: while it is open the project scene shows a
// temporary crop-area segment that the user resizes and moves; a pop-up
// offers standard, recorded, canvas and custom sizes and a reset button
// returns to the whole canvas. OK sets the project's crop from the segment
// (one undo step "Change Crop Area"); Cancel leaves the crop as it was. The
// temporary segment is in the project only between startEditingInContext
// and OK, Cancel or goingAway; it is never saved with the project.
//
// When the owner refuses OK, the project's crop goes back to what it was
// and the crop segment stays, so editing goes on.
//
// Threads: main thread only; observation callbacks that arrive on another
// thread are passed to the main queue.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Contexts/ContextViewController.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <vector>

class OSGProjectScene;
class Project;
class QComboBox;
class QPushButton;
class SetCropAreaSegment;
class ZephroSize;
class BlackBoxView;

class QLXSHAREDEDITING_EXPORT CropContext : public ContextViewController
{
public:
    using SizeList = std::vector<std::shared_ptr<ZephroSize>>;

    static std::shared_ptr<CropContext> initWithOSGProjectScene(const std::shared_ptr<OSGProjectScene> &scene,
                                                                const std::weak_ptr<ContextUIFeedbackHandler> &handler);
    ~CropContext() override;

    bool startEditingInContext(plat::ErrorPtr *error = nullptr) override;
    void okButton() override;
    void cancelButton() override;
    void goingAway() override;
    // Resets the project's crop to the whole canvas (with undo) and the crop
    // segment's scale and translation.
    void resetCrop();
    // The project's crop from the crop segment's scale and translation
    // (one undo step), then the segment is removed.
    void setCropOnProject();
    void cleanUpCropSegment();

    // Standard sizes, the recorded size, the canvas and, while editing, a
    // "Custom" size of the crop area; each size once, smallest area first.
    SizeList cropSizes() const;
    // The offered size equal to the crop area's, or null.
    std::shared_ptr<ZephroSize> selectedCropSize() const;
    // The project's crop takes the size, keeping its origin (one undo step).
    void setSelectedCropSize(const std::shared_ptr<ZephroSize> &size);
    // Appends the size unless an equal one (within a point) is listed.
    static void addSize(const std::shared_ptr<ZephroSize> &size, SizeList &sizes);
    // Reloads the pop-up's list and selection.
    void updateCropPopup();

    std::shared_ptr<OSGProjectScene> osg() const { return m_osg.lock(); }
    const std::shared_ptr<SetCropAreaSegment> &setCropSegment() const { return m_setCropSegment; }
    QComboBox *cropSizePopup() const { return m_sizePopup; }
    QPushButton *resetButtonView() const { return m_resetButton; }

protected:
    CropContext() = default;
    void loadView() override;

private:
    std::shared_ptr<Project> project() const;
    void stopObserving();
    void cropRectChanged();

    std::weak_ptr<OSGProjectScene> m_osg;
    std::shared_ptr<SetCropAreaSegment> m_setCropSegment;
    plat::ObservationToken m_cropRectToken;
    plat::ObservationToken m_realtimeRectToken;
    QPointer<QComboBox> m_sizePopup;
    QPointer<QPushButton> m_resetButton;
    QPointer<BlackBoxView> m_buttonUnderlay;
    bool m_reloadingPopup = false;
};
