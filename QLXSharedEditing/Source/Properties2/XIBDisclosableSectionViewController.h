#pragma once
// Shows one section under a header strip with a disclosure triangle and the
// section's heading; the triangle collapses the section to its header and
// expands it again, animated.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

class QLabel;
class QPushButton;
class QPropertyAnimation;
class BlackDisclosureCell;

class QLXSHAREDEDITING_EXPORT XIBDisclosableSectionViewController : public XIBSectionController
{
public:
    static constexpr int kHeaderHeight = 20;

    XIBDisclosableSectionViewController();
    ~XIBDisclosableSectionViewController() override;

    // A wrapper of the section, which is loaded at once.
    static std::shared_ptr<XIBDisclosableSectionViewController> sectionWithChildController(
        const std::shared_ptr<XIBSectionController> &child, const QString &heading,
        const std::shared_ptr<XIBPropertiesPanelViewController> &panel);

    std::shared_ptr<XIBSectionController> childController() const { return m_childController; }
    std::shared_ptr<XIBPropertiesPanelViewController> parentPanel() const { return m_parentPanel.lock(); }
    const QString &heading() const { return m_heading; }
    bool collapsed() const { return m_collapsed; }
    QPushButton *disclosureButton() const { return m_disclosureButton; }
    QLabel *sectionHeadingTextField() const { return m_headingField; }

    std::shared_ptr<BoundPropertiesPanelViewController> parentBindingController() const override;
    void loadViewSetupUIControls() override;
    void sectionIsBeingShownAgain() override;
    // Collapses or expands, animated; the state changes when the animation ends.
    void toggleDisclosure();

private:
    void finishDisclosure(bool collapsed);

    std::shared_ptr<XIBSectionController> m_childController;
    std::weak_ptr<XIBPropertiesPanelViewController> m_parentPanel;
    QString m_heading;
    bool m_collapsed = false;
    QPushButton *m_disclosureButton = nullptr;
    BlackDisclosureCell *m_disclosureCell = nullptr;
    QLabel *m_headingField = nullptr;
    QPropertyAnimation *m_animation = nullptr;
};
