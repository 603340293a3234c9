#include "QLXShared/Source/Localization/BundleLocalizedNibLoading.h"

#include "QLXShared/Source/Localization/CustomBundleLocalizer.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaProperty>
#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidgetAction>

#include <QtCore/QSet>

#include <optional>
#include <vector>

namespace BundleLocalizedNibLoading {

namespace {

using BundlePtr = std::shared_ptr<LocalizationBundle>;

// Owned by the main thread.
std::vector<std::shared_ptr<CustomBundleLocalizer>> &customLocalizers()
{
    static auto *localizers = new std::vector<std::shared_ptr<CustomBundleLocalizer>>;
    return *localizers;
}

const QStringList kEnglishFolders = {QStringLiteral("English.lproj"), QStringLiteral("en.lproj")};

bool isEnglishTable(const QString &stringsPath)
{
    return kEnglishFolders.contains(QFileInfo(stringsPath).dir().dirName());
}

bool isInsideBundle(const QString &path, const LocalizationBundle &bundle)
{
    const QString folder = bundle.bundlePath();
    return !folder.isEmpty() && QDir::cleanPath(path).startsWith(folder + QLatin1Char('/'));
}

BundlePtr bundleOfFile(const QString &path)
{
    QList<BundlePtr> candidates = LocalizationBundle::allFrameworks();
    candidates.append(LocalizationBundle::allBundles());
    candidates.append(LocalizationBundle::mainBundle());
    for (const BundlePtr &bundle : candidates) {
        if (bundle && isInsideBundle(path, *bundle))
            return bundle;
    }
    return nullptr;
}

// Translates one QString property; writes only a changed text.
void localizeProperty(QObject *object, const char *name, const QString &table, const BundlePtr &bundle)
{
    if (!object)
        return;
    const int index = object->metaObject()->indexOfProperty(name);
    if (index < 0)
        return;
    const QMetaProperty property = object->metaObject()->property(index);
    if (!property.isWritable() || property.metaType() != QMetaType::fromType<QString>())
        return;
    const QString current = property.read(object).toString();
    const std::optional<QString> translated = localizedStringForString(current, table, bundle);
    if (translated && *translated != current)
        property.write(object, *translated);
}

QString describe(const QObject *object)
{
    return plat::format("<%s: %p; name = %@>", object->metaObject()->className(), object, object->objectName());
}

bool showsOnlyItsIcon(const QAbstractButton *button)
{
    if (button->icon().isNull())
        return false;
    if (const auto *tool = qobject_cast<const QToolButton *>(button))
        return tool->toolButtonStyle() == Qt::ToolButtonIconOnly || button->text().isEmpty();
    return button->text().isEmpty();
}

QMenu *menuOfButton(QAbstractButton *button)
{
    if (auto *push = qobject_cast<QPushButton *>(button))
        return push->menu();
    if (auto *tool = qobject_cast<QToolButton *>(button))
        return tool->menu();
    return nullptr;
}

// Actions and menus already translated in the current pass: one action may
// sit in several menus, bars and widgets, and a translated text must not be
// looked up again as if it were English. Owned by the main thread; set
// while a pass runs.
QSet<const QObject *> *nibLocalizerVisitedShared = nullptr;

// Whether the object was already translated in this pass; marks it.
bool nibLocalizerSeenBefore(const QObject *object)
{
    if (!nibLocalizerVisitedShared || (!qobject_cast<const QAction *>(object) && !qobject_cast<const QMenu *>(object)))
        return false;
    if (nibLocalizerVisitedShared->contains(object))
        return true;
    nibLocalizerVisitedShared->insert(object);
    return false;
}

// Opens a pass unless one is open; closes it when it opened it.
class NibLocalizerPass
{
public:
    NibLocalizerPass()
    {
        if (!nibLocalizerVisitedShared) {
            m_visited.emplace();
            nibLocalizerVisitedShared = &*m_visited;
        }
    }
    ~NibLocalizerPass()
    {
        if (m_visited)
            nibLocalizerVisitedShared = nullptr;
    }
    NibLocalizerPass(const NibLocalizerPass &) = delete;
    NibLocalizerPass &operator=(const NibLocalizerPass &) = delete;

private:
    std::optional<QSet<const QObject *>> m_visited;
};

void localizeHeader(QHeaderView *header, const QString &table, const BundlePtr &bundle)
{
    QAbstractItemModel *model = header->model();
    if (!model)
        return;
    const Qt::Orientation orientation = header->orientation();
    const int count = orientation == Qt::Horizontal ? model->columnCount() : model->rowCount();
    for (int section = 0; section < count; ++section) {
        const QString text = model->headerData(section, orientation, Qt::DisplayRole).toString();
        const std::optional<QString> translated = localizedStringForString(text, table, bundle);
        if (translated && *translated != text)
            model->setHeaderData(section, orientation, *translated, Qt::DisplayRole);
    }
}

void localizeActions(const QList<QAction *> &actions, const QString &table, const BundlePtr &bundle)
{
    for (QAction *action : actions)
        localizeStringsInObject(action, table, bundle);
}

void localizeAction(QAction *action, const QString &table, const BundlePtr &bundle)
{
    // The tool tip first: without one of its own it reads as the text, which
    // must be looked up in English, not once translated.
    localizeToolTipOfObject(action, table, bundle);
    localizeTitleOfObject(action, table, bundle);
    if (QMenu *menu = action->menu())
        localizeStringsInObject(menu, table, bundle);
}

void localizeToolBar(QToolBar *toolBar, const QString &table, const BundlePtr &bundle)
{
    localizeToolTipOfObject(toolBar, table, bundle);
    for (QAction *action : toolBar->actions()) {
        localizeStringsInObject(action, table, bundle);
        // Widgets placed in the bar; the buttons the bar makes for plain
        // actions follow their actions.
        if (qobject_cast<QWidgetAction *>(action)) {
            if (QWidget *widget = toolBar->widgetForAction(action))
                localizeStringsInObject(widget, table, bundle);
        }
    }
}

void localizeControl(QWidget *view, const QString &table, const BundlePtr &bundle)
{
    if (auto *box = qobject_cast<QGroupBox *>(view)) {
        localizeTitleOfObject(box, table, bundle);
    } else if (auto *popUp = qobject_cast<QComboBox *>(view)) {
        for (int i = 0; i < popUp->count(); ++i) {
            const std::optional<QString> translated = localizedStringForString(popUp->itemText(i), table, bundle);
            if (translated)
                popUp->setItemText(i, *translated);
        }
    } else if (auto *segments = qobject_cast<QTabBar *>(view)) {
        for (int i = 0; i < segments->count(); ++i) {
            if (const std::optional<QString> label = localizedStringForString(segments->tabText(i), table, bundle))
                segments->setTabText(i, *label);
            if (const std::optional<QString> tip = localizedStringForString(segments->tabToolTip(i), table, bundle))
                segments->setTabToolTip(i, *tip);
        }
    } else if (auto *button = qobject_cast<QAbstractButton *>(view)) {
        if (showsOnlyItsIcon(button)) {
            qInfo().noquote() << plat::format("Skipping %@", describe(button));
        } else {
            localizeStringValueOfObject(button, table, bundle);
            localizeAlternateTitleOfObject(button, table, bundle);
        }
        // The menu a button pops up, also under a button showing only its icon.
        if (QMenu *menu = menuOfButton(button))
            localizeStringsInObject(menu, table, bundle);
    } else if (qobject_cast<QLineEdit *>(view)) {
        localizeStringValueOfObject(view, table, bundle);
        localizePlaceholderStringOfObject(view, table, bundle);
    } else if (qobject_cast<QLabel *>(view)) {
        localizeStringValueOfObject(view, table, bundle);
    } else {
        localizePlaceholderStringOfObject(view, table, bundle);
    }
}

void localizeView(QWidget *view, const QString &table, const BundlePtr &bundle)
{
    localizeToolTipOfObject(view, table, bundle);
    localizeControl(view, table, bundle);
    // The widget's own actions (shortcuts, context-menu and line-edit
    // actions, a tool button's default action) with their menus.
    localizeActions(view->actions(), table, bundle);
    for (QObject *child : view->children()) {
        // Menus are reached through the actions that show them.
        if (child->isWidgetType() && !qobject_cast<QMenu *>(child))
            localizeStringsInObject(child, table, bundle);
    }
}

} // namespace

void addCustomBundleLocalizer(const std::shared_ptr<CustomBundleLocalizer> &localizer)
{
    if (localizer)
        customLocalizers().push_back(localizer);
}

void removeCustomBundleLocalizer(const std::shared_ptr<CustomBundleLocalizer> &localizer)
{
    std::erase(customLocalizers(), localizer);
}

std::optional<QString> localizedStringForString(const QString &string, const QString &table, const BundlePtr &bundle)
{
    if (string.isEmpty())
        return std::nullopt;
    if (!bundle)
        return string;
    return bundle->lookUp(string, table).value_or(string);
}

void localizeTitleOfObject(QObject *object, const QString &table, const BundlePtr &bundle)
{
    if (qobject_cast<QAction *>(object))
        localizeProperty(object, "text", table, bundle);
    else if (object && object->isWidgetType() && static_cast<QWidget *>(object)->isWindow()
             && !qobject_cast<QMenu *>(object))
        localizeProperty(object, "windowTitle", table, bundle);
    else
        localizeProperty(object, "title", table, bundle);
}

void localizeLabelOfObject(QObject *object, const QString &table, const BundlePtr &bundle)
{
    localizeProperty(object, qobject_cast<QAction *>(object) ? "text" : "label", table, bundle);
}

void localizeAlternateTitleOfObject(QObject *object, const QString &table, const BundlePtr &bundle)
{
    localizeProperty(object, "alternateTitle", table, bundle);
}

void localizeStringValueOfObject(QObject *object, const QString &table, const BundlePtr &bundle)
{
    localizeProperty(object, "text", table, bundle);
}

void localizePlaceholderStringOfObject(QObject *object, const QString &table, const BundlePtr &bundle)
{
    localizeProperty(object, "placeholderText", table, bundle);
}

void localizeToolTipOfObject(QObject *object, const QString &table, const BundlePtr &bundle)
{
    localizeProperty(object, "toolTip", table, bundle);
}

void localizeStringsInObjects(const QList<QObject *> &objects, const QString &table, const BundlePtr &bundle)
{
    const NibLocalizerPass pass;
    for (QObject *object : objects)
        localizeStringsInObject(object, table, bundle);
}

void localizeStringsInObject(QObject *object, const QString &table, const BundlePtr &bundle)
{
    if (!object)
        return;
    const NibLocalizerPass pass;
    if (nibLocalizerSeenBefore(object))
        return;
    for (const std::shared_ptr<CustomBundleLocalizer> &localizer : customLocalizers()) {
        if (localizer->canHandleObject(object)) {
            localizer->customLocalizaionOfObject(object, table, bundle);
            return;
        }
    }
    if (auto *header = qobject_cast<QHeaderView *>(object)) {
        localizeHeader(header, table, bundle);
    } else if (auto *menu = qobject_cast<QMenu *>(object)) {
        // A menu's title is the text of the action that shows it: translated
        // once, whichever of the two is reached first.
        if (!nibLocalizerSeenBefore(menu->menuAction())) {
            localizeToolTipOfObject(menu->menuAction(), table, bundle);
            localizeTitleOfObject(menu, table, bundle);
        }
        localizeActions(menu->actions(), table, bundle);
    } else if (auto *menuBar = qobject_cast<QMenuBar *>(object)) {
        localizeActions(menuBar->actions(), table, bundle);
    } else if (auto *action = qobject_cast<QAction *>(object)) {
        localizeAction(action, table, bundle);
    } else if (auto *toolBar = qobject_cast<QToolBar *>(object)) {
        localizeToolBar(toolBar, table, bundle);
    } else if (object->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(object);
        if (widget->isWindow())
            localizeTitleOfObject(widget, table, bundle);
        localizeView(widget, table, bundle);
    }
}

bool localizeObjects(const QList<QObject *> &objects, const QString &nibName, const BundlePtr &bundle)
{
    if (!bundle)
        return false;
    const QString stringsPath = bundle->pathForResource(nibName, QStringLiteral("strings"));
    if (stringsPath.isEmpty() || isEnglishTable(stringsPath))
        return false;
    localizeStringsInObjects(objects, QFileInfo(stringsPath).completeBaseName(), bundle);
    return true;
}

bool localizingLoadNibFile(const QString &nibPath, NibNameTable &externalNameTable)
{
    const QString table = NibRegistry::nibNameOfFile(nibPath);
    const BundlePtr bundle = bundleOfFile(nibPath);
    const QString stringsPath = bundle ? bundle->pathForResource(table, QStringLiteral("strings")) : QString();
    if (!bundle || stringsPath.isEmpty() || isEnglishTable(stringsPath))
        return NibRegistry::loadNibFile(nibPath, externalNameTable);

    NibNameTable nameTable = externalNameTable;
    if (!nameTable.topLevelObjects)
        nameTable.topLevelObjects = QList<QObject *>();
    const bool loaded = NibRegistry::loadNibFile(nibPath, nameTable);
    localizeStringsInObjects(*nameTable.topLevelObjects, table, bundle);
    if (externalNameTable.topLevelObjects)
        externalNameTable.topLevelObjects = nameTable.topLevelObjects;
    return loaded;
}

} // namespace BundleLocalizedNibLoading
