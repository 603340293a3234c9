// The editing window's two palettes in the timeline's control strip: the
// tools (the editing mode) on the left, the properties toggle, "Encode" and
// "Close" on the right; the tool selection following the mode, the
// properties toggle following the panel, the encode request, sharing the
// recording from a menu, and the properties panel's data source.
#include "UI/Editing/EditingViewController.h"

#include "App/AppDelegate.h"
#include "App/KelvaneApp.h"
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Models/SharingManager.h"
#include "UI/Editing/EditingViewButtonCell.h"
#include "UI/Properties/PropertiesPanelCommon.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPalette.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPaletteItem.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/UI/MenuChecker.h"

#include "Platform/Desktop/SharingService.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

namespace {

QString palettesTr(const char *text) { return QCoreApplication::translate("EditingViewController", text); }

constexpr int kPaletteToolItemWidth = 34;
constexpr int kToolPaletteColumns = 12;
constexpr int kSharingPaletteColumns = 3;
constexpr int kIconRetryMilliseconds = 200;

struct PaletteTool
{
    const char *identifier;
    const char *icon;
    const char *title;
    void (EditingViewController::*action)(QObject *);
    const char *toolTip;
    SegmentColorPtr (*colour)();
};

// The tools, in order.
const PaletteTool kPaletteTools[] = {
    {"arrow", "icon_cursor", "Scrubbing Mode", &EditingViewController::setModeToScrubbing,
     QT_TRANSLATE_NOOP("EditingViewController", "'Scrub' across the timeline using the mouse"), nullptr},
    {"regionCut", "icon_remove_area", "Ripple Delete Range", &EditingViewController::setModeToRippleDeleteRange,
     QT_TRANSLATE_NOOP("EditingViewController", "Delete full vertical sections without leaving a gap"), nullptr},
    {"createLineShape", "icon_add_shape_line", "CreateShape", &EditingViewController::setModeToObjectCreateLine,
     QT_TRANSLATE_NOOP("EditingViewController", "Add line"), &SegmentColor::shapeLine},
    {"createArrowShape", "icon_add_shape_arrow", "CreateShape", &EditingViewController::setModeToObjectCreateArrow,
     QT_TRANSLATE_NOOP("EditingViewController", "Add arrow"), &SegmentColor::shapeArrow},
    {"createRectShape", "icon_add_shape_rect", "CreateShape", &EditingViewController::setModeToObjectCreateRect,
     QT_TRANSLATE_NOOP("EditingViewController", "Add rectangle/box"), &SegmentColor::shapeRect},
    {"createOvalShape", "icon_add_shape_oval", "CreateShape", &EditingViewController::setModeToObjectCreateOval,
     QT_TRANSLATE_NOOP("EditingViewController", "Add oval/circle"), &SegmentColor::shapeOval},
    {"createTextShape", "icon_add_text", "CreateShape", &EditingViewController::setModeToObjectCreateText,
     QT_TRANSLATE_NOOP("EditingViewController", "Add text"), &SegmentColor::shapeText},
};

// The tool's action runs on the editor (which the item's target only names).
ToolPaletteItem::Selector paletteSelector(const std::weak_ptr<EditingViewController> &weakEditor,
                                          void (EditingViewController::*action)(QObject *))
{
    return [weakEditor, action](ToolPaletteItem *item) {
        if (const auto editor = weakEditor.lock())
            ((*editor).*action)(item);
    };
}

} // namespace

ToolPalette *EditingViewController::toolPalette() const { return m_toolPalette.data(); }

ToolPalette *EditingViewController::sharingPalette() const { return m_sharingPalette.data(); }

void EditingViewController::makePalettes()
{
    m_toolPalette = ToolPalette::paletteWithColumns(kToolPaletteColumns);
    m_toolPalette->setObjectName(QStringLiteral("toolPalette"));
    m_toolPalette->setToolItemWidth(kPaletteToolItemWidth);
    m_sharingPalette = ToolPalette::paletteWithColumns(kSharingPaletteColumns);
    m_sharingPalette->setObjectName(QStringLiteral("sharingPalette"));
    m_sharingPalette->setToolItemWidth(kPaletteToolItemWidth);
    m_sharingPalette->setSelectedFirstItemWhenAdding(false);
    // The tools' "enabled" follows the negated shouldToolsBeDisabled.
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    m_viewTokens.push_back(observe(kShouldToolsBeDisabledKey, plat::ObservingOption::New, [weakSelf](const auto &) {
        const auto editor = weakSelf.lock();
        if (!editor || !editor->m_toolPalette)
            return;
        for (ToolPaletteItem *item : editor->m_toolPalette->findChildren<ToolPaletteItem *>())
            item->setEnabled(!editor->shouldToolsBeDisabled());
    }));
}

QPushButton *EditingViewController::createStandardButton(const QString &toolTip, const QString &title,
                                                         void (EditingViewController::*action)(QObject *),
                                                         const QString &identifier)
{
    auto *button = new QPushButton(title);
    auto *cell = new EditingViewButtonCell(button);
    cell->setBorderColour(Qt::darkGray);
    cell->setNormalTextColor(Qt::lightGray);
    cell->setNormalBackgroundColor(QColor::fromRgbF(0.15f, 0.15f, 0.15f, 1.0f));
    cell->setHighlightTextColor(Qt::white);
    if (const auto theme = QLXWindowTheme::theme())
        cell->setHighlightBackgroundColor(theme->texturedButtonHighlightedBorderColor());
    button->setToolTip(toolTip);
    button->setObjectName(identifier);
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    QObject::connect(button, &QPushButton::clicked, button, [weakSelf, action, button] {
        if (const auto editor = weakSelf.lock())
            ((*editor).*action)(button);
    });
    return button;
}

void EditingViewController::setupToolAndSharingPalettes()
{
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    QObject *target = view();
    if (m_toolPalette && m_toolPalette->numItems() == 0) {
        for (const PaletteTool &tool : kPaletteTools) {
            ToolPaletteItem *item = ToolPaletteItem::itemWithIdentifier(
                QString::fromLatin1(tool.identifier), QString::fromLatin1(tool.icon), QString::fromLatin1(tool.title),
                target, paletteSelector(weakSelf, tool.action), palettesTr(tool.toolTip));
            if (tool.colour)
                item->setColourBar(tool.colour());
            item->setEnabled(!shouldToolsBeDisabled());
            // The first ("arrow") is turned on and its action run: scrubbing.
            m_toolPalette->addPaletteItem(item);
        }
        if (m_topLevelTrackViewController)
            m_topLevelTrackViewController->setToolsSubview(m_toolPalette);
    }
    if (m_sharingPalette && m_sharingPalette->numItems() == 0) {
        ToolPaletteItem *properties = ToolPaletteItem::itemWithIdentifier(
            QStringLiteral("showProperties"), QStringLiteral("icon_info"), QStringLiteral("Show Properties"), target,
            paletteSelector(weakSelf, &EditingViewController::togglePropertiesWindow), false,
            palettesTr("Show the object properties editor"));
        m_sharingPalette->addPaletteItem(properties);
        m_encodeButton = createStandardButton(palettesTr("Start encoding"), palettesTr("Encode"),
                                              &EditingViewController::startEncoding, QStringLiteral("beginEncoding"));
        m_sharingPalette->addButton(m_encodeButton);
        m_encodeButton->setEnabled(editingProjectScene() != nullptr);
        QPushButton *close = createStandardButton(palettesTr("Finish editing and return to Vortiq Kelvane"),
                                                  palettesTr("Close"), &EditingViewController::returnToKelvane,
                                                  QStringLiteral("finishEditing"));
        m_sharingPalette->addButton(close);
        if (m_topLevelTrackViewController)
            m_topLevelTrackViewController->setSharingSubview(m_sharingPalette);
    }
}

void EditingViewController::reflectModeChangesInUI()
{
    const auto state = userInterfaceState();
    if (state && m_toolPalette) {
        switch (state->uiMode()) {
        case kModeScrubbing: m_toolPalette->selectItemWithIdentifier(QStringLiteral("arrow")); break;
        case kModeObjectCreation: selectTheRightShapeCreationButton(); break;
        case kModeBlade: m_toolPalette->selectItemWithIdentifier(QStringLiteral("blade")); break;
        case kModeRippleDeleteRange: m_toolPalette->selectItemWithIdentifier(QStringLiteral("regionCut")); break;
        default: break;
        }
    }
    willChange(kShouldToolsBeDisabledKey);
    didChange(kShouldToolsBeDisabledKey);
}

void EditingViewController::selectTheRightShapeCreationButton()
{
    if (!m_toolPalette)
        return;
    switch (m_typeOfShapeToCreate) {
    case kShapeLine: m_toolPalette->selectItemWithIdentifier(QStringLiteral("createLineShape")); break;
    case kShapeArrow: m_toolPalette->selectItemWithIdentifier(QStringLiteral("createArrowShape")); break;
    case kShapeRectangle: m_toolPalette->selectItemWithIdentifier(QStringLiteral("createRectShape")); break;
    case kShapeOval: m_toolPalette->selectItemWithIdentifier(QStringLiteral("createOvalShape")); break;
    case kShapeText: m_toolPalette->selectItemWithIdentifier(QStringLiteral("createTextShape")); break;
    default: break;
    }
}

void EditingViewController::togglePropertiesWindow(QObject *)
{
    if (!m_propertiesCommon)
        return;
    m_propertiesCommon->togglePropertiesPanel();
    updatePropertiesIconState(m_propertiesCommon->isVisible() ? 1 : 0);
}

void EditingViewController::showPropertiesWindow(QObject *)
{
    if (!m_propertiesCommon)
        return;
    m_propertiesCommon->openPropertiesPanel();
    updatePropertiesIconState(1);
}

void EditingViewController::updatePropertiesIconState(int state)
{
    ToolPaletteItem *item = m_sharingPalette ? m_sharingPalette->itemWithIdentifier(QStringLiteral("showProperties"))
                                             : nullptr;
    if (!item) {
        // The palette is built at the first showing: try again soon, while
        // the editor is open.
        const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
        Serializer::asyncDelayedOnMainAfter(kIconRetryMilliseconds / 1000.0f, [weakSelf, state] {
            const auto editor = weakSelf.lock();
            if (editor && editor->isViewLoaded() && (editor->project() || editor->m_sharingPalette))
                editor->updatePropertiesIconState(state);
        });
        return;
    }
    if (state == -1)
        item->setState(m_propertiesCommon && m_propertiesCommon->isVisible() ? 1 : 0);
    else
        item->setState(state);
}

void EditingViewController::startEncoding(QObject *sender)
{
    {
        // Only the test and the disabling are under the lock: a second
        // click while a request is pending does nothing.
        std::lock_guard lock(m_encodeMutex);
        if (!m_encodeButton || !m_encodeButton->isEnabled())
            return;
        m_encodeButton->setEnabled(false);
    }
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    const QPointer<QObject> weakSender = sender;
    RecentRecordingsManager::encodeRecentRecordingAndCreateNewRR(
        m_recentRecording, [weakSelf, weakSender](bool success, const plat::ErrorPtr &error) {
            Serializer::dispatchOnMainIfRequired([weakSelf, weakSender, success, error] {
                const auto editor = weakSelf.lock();
                if (!editor)
                    return;
                if (success) {
                    editor->returnToKelvaneWithEncodingStartedAnimation(weakSender.data());
                    return;
                }
                if (AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate())
                    delegate->presentError(error);
                else
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "The encoding did not start: %@",
                           error ? error->localizedDescription() : QString());
                editor->m_lastEncodingError = error;
                if (editor->m_encodeButton)
                    editor->m_encodeButton->setEnabled(true);
            });
        });
}

void EditingViewController::menuDidClose(QMenu *)
{
    if (ToolPaletteItem *item = m_sharingPalette ? m_sharingPalette->itemWithIdentifier(QStringLiteral("beginEncoding"))
                                                 : nullptr)
        item->setState(ToolPaletteItem::kStateOff);
}

void EditingViewController::shareRecentRecording(QAction *sender)
{
    const plat::SharingServicePtr service = sender ? sender->data().value<plat::SharingServicePtr>()
                                                   : plat::SharingServicePtr();
    if (!service || !m_recentRecording)
        return;
    if (const auto presenter = presentingViewController())
        presenter->dismissViewController(shared_from_this());
    const auto movie = m_recentRecording->movieFile();
    if (!movie)
        return;
    SharingManager::sharedManager()->shareRecordingAtURL(movie->URL(), service);
}

QMenu *EditingViewController::makeShareMenu(std::function<std::shared_ptr<EditingViewController>()> editor,
                                            QWidget *parent)
{
    auto *menu = new QMenu(palettesTr("Share"), parent);
    menu->setObjectName(QStringLiteral("shareMenu"));
    const auto currentEditor = std::make_shared<decltype(editor)>(std::move(editor));
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, currentEditor] {
        // The items of the last opening go; the services are listed afresh.
        for (QAction *item : menu->actions()) {
            menu->removeAction(item);
            item->deleteLater();
        }
        const auto shown = (*currentEditor)();
        const auto recording = shown ? shown->recentRecording() : nullptr;
        if (recording)
            recording->updateMovieFilePath();
        const bool usable = recording && recording->canBeUsed();
        for (const plat::SharingServicePtr &service : SharingManager::sharedManager()->videoSharingServices()) {
            if (!service)
                continue;
            QAction *item = menu->addAction(service->menuItemTitle().isEmpty() ? service->title()
                                                                               : service->menuItemTitle());
            const QImage image = service->image();
            if (!image.isNull())
                item->setIcon(QIcon(QPixmap::fromImage(image)));
            MenuChecker::setTagOfItem(item, kTagShareItem);
            item->setData(QVariant::fromValue(service));
            item->setEnabled(usable);
            QObject::connect(item, &QAction::triggered, menu, [currentEditor, item] {
                if (const auto target = (*currentEditor)())
                    target->shareRecentRecording(item);
            });
        }
    });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, currentEditor] {
        if (const auto target = (*currentEditor)())
            target->menuDidClose(menu);
    });
    return menu;
}

void EditingViewController::changeFont(SharedFontPanel &panel)
{
    if (m_propertiesCommon)
        m_propertiesCommon->changeFont(panel);
}

std::vector<std::shared_ptr<BasicSegment>> EditingViewController::selectedObjectsForPropertiesPanel()
{
    const auto opened = project();
    return opened ? Project::filterOutSegmentsThatAreNeverShowInProperties(opened->selectedSegments())
                  : std::vector<std::shared_ptr<BasicSegment>>();
}

std::shared_ptr<plat::UndoManager> EditingViewController::specificUndoManager()
{
    const auto opened = project();
    return opened ? opened->undoManager() : nullptr;
}
