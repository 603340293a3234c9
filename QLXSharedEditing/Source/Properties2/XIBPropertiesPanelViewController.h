#pragma once
// The property inspector's content: a scrolling vertical stack of
// disclosable sections, built once the delegate is known, showing the ones
// that apply to the selection in the delegate's order, or "Nothing
// Selected". Answers the questions sections and the delegate ask about the
// selection.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/BoundPropertiesPanelViewController.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <vector>

class EtchedTextInnerBox;
class QScrollArea;
class QVBoxLayout;
class XIBDisclosableSectionViewController;
class XIBPropertiesPanelControllerDelegate;
class XIBPropertiesPanelWindowController;
class XIBSectionController;

class QLXSHAREDEDITING_EXPORT XIBPropertiesPanelViewController : public BoundPropertiesPanelViewController
{
public:
    using SectionPtr = std::shared_ptr<XIBSectionController>;
    using WrapperPtr = std::shared_ptr<XIBDisclosableSectionViewController>;

    XIBPropertiesPanelViewController();
    ~XIBPropertiesPanelViewController() override;

    std::shared_ptr<XIBPropertiesPanelControllerDelegate> panelDelegate() const { return m_panelDelegate; }
    // Sections are made once there is a delegate.
    void setPanelDelegate(const std::shared_ptr<XIBPropertiesPanelControllerDelegate> &delegate);
    XIBPropertiesPanelWindowController *windowController() const { return m_windowController; }
    void setWindowController(XIBPropertiesPanelWindowController *controller) { m_windowController = controller; }

    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *stackView() const { return m_stackView; }
    EtchedTextInnerBox *etchedText() const { return m_nothingSelected; }

    void setSelectedObjects(const ObjectList &objects);
    void recreateSections() override;
    void bindSectionsToSelectedObjects() override;

    std::vector<SectionPtr> createSections();
    WrapperPtr wrapSection(const SectionPtr &section, const QString &heading);
    const std::vector<SectionPtr> &originalUnwrappedSections() const { return m_originalUnwrappedSections; }
    const std::vector<WrapperPtr> &wrappedSections() const { return m_wrappedSections; }
    const std::vector<WrapperPtr> &lastSectionsToMakeActive() const { return m_lastSectionsToMakeActive; }
    std::vector<SectionPtr> activeSectionsForSelection();
    std::vector<WrapperPtr> findWrappedSectionsForActive(const std::vector<SectionPtr> &active) const;
    WrapperPtr findWrapperFor(const SectionPtr &section) const;
    void findLongestLabelAndAdjustExsitingLabels(const std::vector<WrapperPtr> &wrappers);
    template <class T> std::shared_ptr<T> getXIBSectionControllerOfType()
    {
        for (const SectionPtr &section : activeSectionsForSelection())
            if (auto typed = std::dynamic_pointer_cast<T>(section))
                return typed;
        return nullptr;
    }

    void showNothingSelectedLabel();
    void removeNothingSelectedLabel();
    static QString standardNothingSelectedLabel();
    void setCustomNothingSelectedLabel(const QString &label);
    bool isShowingNothingSelected() const;

    // --- Questions about the selection -------------------------------------------
    // Exactly of that class; subclasses do not count.
    bool haveObjectsOfClass(const QString &className) const;
    bool haveObjectsOfAnyClass(const QStringList &classNames) const;
    bool haveKeypressSegments() const;
    bool showTextFieldForSelectedSegments() const;
    bool propertiesIsOnlyShowingTransitions() const;
    // No screencast segment selected, or every one shows the camera track.
    bool allSegmentsAreCamera();
    // A selected asset segment contains sound.
    bool anyAVSegmentHasAudio();
    // A selected object is drawn in the scene.
    bool propertiesIsShowingSomeVisualObjects() const;
    // Every selected object is a segment that can be flipped (true for none).
    bool selectedSegmentsCanBeFlipped() const;
    void iterateRepresentedObjects(const std::function<bool(const plat::ObservablePtr &)> &block) const;

    bool selectedTextFieldAndContentsWhenShowingPanel() const { return m_selectTextField; }
    void setSelectedTextFieldAndContentsWhenShowingPanel(bool select) { m_selectTextField = select; }

private:
    void setupScrollerAndStack();
    static QString exactClassName(const plat::ObservablePtr &object);

    std::shared_ptr<XIBPropertiesPanelControllerDelegate> m_panelDelegate;
    XIBPropertiesPanelWindowController *m_windowController = nullptr;
    // Children of the panel's view.
    QScrollArea *m_scrollView = nullptr;
    QWidget *m_stackView = nullptr;
    QVBoxLayout *m_stack = nullptr;
    EtchedTextInnerBox *m_nothingSelected = nullptr;
    bool m_sectionsCreated = false;
    std::vector<SectionPtr> m_originalUnwrappedSections;
    std::vector<WrapperPtr> m_wrappedSections;
    std::vector<WrapperPtr> m_lastSectionsToMakeActive;
    bool m_laidOutOnce = false;
    QString m_customNothingSelectedLabel;
    bool m_selectTextField = false;
};
