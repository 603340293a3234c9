// The interface localizer over a small widget tree, with strings tables in a
// bundle folder made for each test.
#include "QLXShared/Source/Localization/BundleLocalizedNibLoading.h"
#include "QLXShared/Source/Localization/CustomBundleLocalizer.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QByteArray kGermanTable = "\"Preferences\" = \"Einstellungen\";\n"
                                "\"Name:\" = \"Name:\";\n"
                                "\"Your name\" = \"Ihr Name\";\n"
                                "\"OK\" = \"Gut\";\n"
                                "\"Save changes\" = \"Änderungen sichern\";\n"
                                "\"Icon\" = \"Symbol\";\n"
                                "\"Options\" = \"Optionen\";\n"
                                "\"Loop\" = \"Wiederholen\";\n"
                                "\"Small\" = \"Klein\";\n"
                                "\"General\" = \"Allgemein\";\n"
                                "\"General settings\" = \"Allgemeine Einstellungen\";\n"
                                "\"File\" = \"Datei\";\n"
                                "\"Open\" = \"Öffnen\";\n"
                                "\"Recent\" = \"Zuletzt\";\n"
                                "\"Clear\" = \"Leeren\";\n"
                                "\"Title\" = \"Titel\";\n"
                                "\"Sentinel\" = \"I AM THE DEFAULT VALUE\";\n";

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The small interface the tests translate.
struct Interface
{
    Interface()
    {
        window.setWindowTitle(QStringLiteral("Preferences"));
        auto *layout = new QVBoxLayout(&window);
        label = new QLabel(QStringLiteral("Sentinel"), &window);
        field = new QLineEdit(&window);
        field->setPlaceholderText(QStringLiteral("Your name"));
        ok = new QPushButton(QStringLiteral("OK"), &window);
        ok->setToolTip(QStringLiteral("Save changes"));
        iconOnly = new QToolButton(&window);
        iconOnly->setText(QStringLiteral("Icon"));
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::blue);
        iconOnly->setIcon(QIcon(pixmap));
        iconOnly->setToolButtonStyle(Qt::ToolButtonIconOnly);
        box = new QGroupBox(QStringLiteral("Options"), &window);
        loop = new QCheckBox(QStringLiteral("Loop"), box);
        popUp = new QComboBox(&window);
        popUp->addItems({QStringLiteral("Small"), QStringLiteral("Untranslated")});
        tabs = new QTabBar(&window);
        tabs->addTab(QStringLiteral("General"));
        tabs->setTabToolTip(0, QStringLiteral("General settings"));
        untranslated = new QLabel(QStringLiteral("Untranslated"), &window);
        table = new QTableView(&window);
        model.setHorizontalHeaderLabels({QStringLiteral("Title")});
        table->setModel(&model);
        for (QWidget *w :
             std::initializer_list<QWidget *> {label, field, ok, iconOnly, box, popUp, tabs, untranslated, table})
            layout->addWidget(w);

        menu.setTitle(QStringLiteral("File"));
        menu.addAction(QStringLiteral("Open"));
        QMenu *recent = menu.addMenu(QStringLiteral("Recent"));
        clear = recent->addAction(QStringLiteral("Clear"));
    }

    QList<QObject *> topLevelObjects() { return {&window, &menu}; }

    QStandardItemModel model;
    QWidget window;
    QLabel *label;
    QLineEdit *field;
    QPushButton *ok;
    QToolButton *iconOnly;
    QGroupBox *box;
    QCheckBox *loop;
    QComboBox *popUp;
    QTabBar *tabs;
    QLabel *untranslated;
    QTableView *table;
    QMenu menu;
    QAction *clear;
};

class WindowsOnly : public CustomBundleLocalizer
{
public:
    int handled = 0;
    bool canHandleObject(QObject *object) override
    {
        return object->isWidgetType() && static_cast<QWidget *>(object)->isWindow() && !qobject_cast<QMenu *>(object);
    }
    void customLocalizaionOfObject(QObject *object, const QString &table,
                                   const std::shared_ptr<LocalizationBundle> &) override
    {
        ++handled;
        static_cast<QWidget *>(object)->setWindowTitle(QStringLiteral("custom:") + table);
    }
};

class NibLocalizer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        writeFile(folder.filePath(QStringLiteral("de.lproj/Prefs.strings")), kGermanTable);
        writeFile(folder.filePath(QStringLiteral("English.lproj/Plain.strings")), "\"OK\" = \"Okay\";");
        bundle = std::make_shared<LocalizationBundle>(folder.path());
        plat::UserDefaults::standardUserDefaults().setObject(QVariantList {QStringLiteral("de-DE")},
                                                             QStringLiteral("AppleLanguages"));
    }

    void TearDown() override
    {
        plat::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("AppleLanguages"));
        LocalizationBundle::unregister(bundle);
    }

    QTemporaryDir folder;
    std::shared_ptr<LocalizationBundle> bundle;
};

} // namespace

TEST_F(NibLocalizer, TranslatesTheWidgetTree)
{
    Interface ui;
    EXPECT_TRUE(BundleLocalizedNibLoading::localizeObjects(ui.topLevelObjects(), QStringLiteral("Prefs"), bundle));
    EXPECT_EQ(ui.window.windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(ui.field->placeholderText(), QStringLiteral("Ihr Name"));
    EXPECT_EQ(ui.field->text(), QString());
    EXPECT_EQ(ui.ok->text(), QStringLiteral("Gut"));
    EXPECT_EQ(ui.ok->toolTip(), QString::fromUtf8("Änderungen sichern"));
    EXPECT_EQ(ui.box->title(), QStringLiteral("Optionen"));
    EXPECT_EQ(ui.loop->text(), QStringLiteral("Wiederholen"));
    EXPECT_EQ(ui.popUp->itemText(0), QStringLiteral("Klein"));
    EXPECT_EQ(ui.popUp->itemText(1), QStringLiteral("Untranslated"));
    EXPECT_EQ(ui.tabs->tabText(0), QStringLiteral("Allgemein"));
    EXPECT_EQ(ui.tabs->tabToolTip(0), QStringLiteral("Allgemeine Einstellungen"));
    EXPECT_EQ(ui.untranslated->text(), QStringLiteral("Untranslated"));
    EXPECT_EQ(ui.model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Titel"));
    EXPECT_EQ(ui.menu.title(), QStringLiteral("Datei"));
    EXPECT_EQ(ui.menu.actions().at(0)->text(), QString::fromUtf8("Öffnen"));
    EXPECT_EQ(ui.menu.actions().at(1)->text(), QStringLiteral("Zuletzt"));
    EXPECT_EQ(ui.clear->text(), QStringLiteral("Leeren"));
    // A translation that reads like the look-up's default value is still a translation.
    EXPECT_EQ(ui.label->text(), QStringLiteral("I AM THE DEFAULT VALUE"));
    // A button showing only its icon is left alone.
    EXPECT_EQ(ui.iconOnly->text(), QStringLiteral("Icon"));
}

TEST_F(NibLocalizer, TranslatesButtonMenusAndWidgetActionsOnce)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // A push button and an icon-only tool button, each popping up a menu
    // that is no child of the window.
    auto *push = new QPushButton(QStringLiteral("OK"), &window);
    QMenu pushMenu;
    pushMenu.addAction(QStringLiteral("Open"));
    push->setMenu(&pushMenu);
    auto *gear = new QToolButton(&window);
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::blue);
    gear->setIcon(QIcon(pixmap));
    gear->setText(QStringLiteral("Icon"));
    gear->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QMenu gearMenu;
    gearMenu.setTitle(QStringLiteral("Options"));
    QAction *clear = gearMenu.addAction(QStringLiteral("Clear"));
    gear->setMenu(&gearMenu);
    // The window's own action and a line edit's action; the first is also
    // in the gear's menu and must not be translated twice.
    QAction shared(QStringLiteral("General"));
    shared.setToolTip(QStringLiteral("Save changes"));
    window.addAction(&shared);
    gearMenu.addAction(&shared);
    // A submenu, whose title is the text of the action showing it.
    QMenu *recent = gearMenu.addMenu(QStringLiteral("Recent"));
    recent->addAction(QStringLiteral("Small"));
    auto *field = new QLineEdit(&window);
    QAction *fieldAction = field->addAction(QIcon(pixmap), QLineEdit::TrailingPosition);
    fieldAction->setText(QStringLiteral("Recent"));
    layout->addWidget(push);
    layout->addWidget(gear);
    layout->addWidget(field);

    // A table where a translation is itself a key shows a second look-up.
    writeFile(folder.filePath(QStringLiteral("de.lproj/Chain.strings")),
              kGermanTable + "\"Allgemein\" = \"TWICE\";\n\"Zuletzt\" = \"TWICE\";\n");
    EXPECT_TRUE(BundleLocalizedNibLoading::localizeObjects({&window}, QStringLiteral("Chain"), bundle));
    EXPECT_EQ(push->text(), QStringLiteral("Gut"));
    EXPECT_EQ(pushMenu.actions().at(0)->text(), QString::fromUtf8("Öffnen"));
    EXPECT_EQ(gear->text(), QStringLiteral("Icon"));
    EXPECT_EQ(gearMenu.title(), QStringLiteral("Optionen"));
    EXPECT_EQ(clear->text(), QStringLiteral("Leeren"));
    EXPECT_EQ(shared.text(), QStringLiteral("Allgemein"));
    EXPECT_EQ(shared.toolTip(), QString::fromUtf8("Änderungen sichern"));
    EXPECT_EQ(fieldAction->text(), QStringLiteral("Zuletzt"));
    EXPECT_EQ(recent->title(), QStringLiteral("Zuletzt"));
    EXPECT_EQ(recent->menuAction()->toolTip(), QStringLiteral("Zuletzt"));
    EXPECT_EQ(recent->actions().at(0)->text(), QStringLiteral("Klein"));
}

TEST_F(NibLocalizer, EnglishOrMissingTablesTranslateNothing)
{
    Interface ui;
    EXPECT_FALSE(BundleLocalizedNibLoading::localizeObjects(ui.topLevelObjects(), QStringLiteral("Plain"), bundle));
    EXPECT_FALSE(BundleLocalizedNibLoading::localizeObjects(ui.topLevelObjects(), QStringLiteral("Missing"), bundle));
    EXPECT_EQ(ui.ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(ui.window.windowTitle(), QStringLiteral("Preferences"));

    // Without the user's language, English folders come first.
    plat::UserDefaults::standardUserDefaults().setObject(QVariantList {QStringLiteral("fr")},
                                                         QStringLiteral("AppleLanguages"));
    EXPECT_FALSE(BundleLocalizedNibLoading::localizeObjects(ui.topLevelObjects(), QStringLiteral("Prefs"), bundle));
}

TEST_F(NibLocalizer, LookUpKeepsUntranslatedAndSkipsEmptyTexts)
{
    using BundleLocalizedNibLoading::localizedStringForString;
    EXPECT_EQ(localizedStringForString(QStringLiteral("OK"), QStringLiteral("Prefs"), bundle), QString("Gut"));
    EXPECT_EQ(localizedStringForString(QStringLiteral("Nope"), QStringLiteral("Prefs"), bundle), QString("Nope"));
    EXPECT_FALSE(localizedStringForString(QString(), QStringLiteral("Prefs"), bundle).has_value());
    EXPECT_EQ(bundle->localizedStringForKey(QStringLiteral("Nope"), QString(), QStringLiteral("Prefs")),
              QString("Nope"));
    EXPECT_EQ(
        bundle->localizedStringForKey(QStringLiteral("Nope"), QStringLiteral("Fallback"), QStringLiteral("Prefs")),
        QString("Fallback"));
}

TEST_F(NibLocalizer, CustomLocalizerTakesWholeWindows)
{
    Interface ui;
    auto custom = std::make_shared<WindowsOnly>();
    BundleLocalizedNibLoading::addCustomBundleLocalizer(custom);
    EXPECT_TRUE(BundleLocalizedNibLoading::localizeObjects(ui.topLevelObjects(), QStringLiteral("Prefs"), bundle));
    BundleLocalizedNibLoading::removeCustomBundleLocalizer(custom);
    EXPECT_EQ(custom->handled, 1);
    EXPECT_EQ(ui.window.windowTitle(), QStringLiteral("custom:Prefs"));
    EXPECT_EQ(ui.ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(ui.menu.title(), QStringLiteral("Datei"));

    Interface again;
    BundleLocalizedNibLoading::localizeObjects(again.topLevelObjects(), QStringLiteral("Prefs"), bundle);
    EXPECT_EQ(custom->handled, 1);
    EXPECT_EQ(again.window.windowTitle(), QStringLiteral("Einstellungen"));
}

TEST_F(NibLocalizer, LoaderTranslatesInterfacesOfItsBundles)
{
    NibRegistry::registerNib(QStringLiteral("Prefs"), [](QObject *owner) {
        auto *window = new QWidget(qobject_cast<QWidget *>(owner), Qt::Window);
        window->setWindowTitle(QStringLiteral("Preferences"));
        new QPushButton(QStringLiteral("OK"), window);
        return QList<QObject *> {window};
    });
    LocalizationBundle::registerBundle(bundle);

    QWidget owner;
    NibNameTable withoutList {&owner, std::nullopt};
    EXPECT_TRUE(
        BundleLocalizedNibLoading::localizingLoadNibFile(folder.filePath(QStringLiteral("Prefs.ui")), withoutList));
    EXPECT_FALSE(withoutList.topLevelObjects.has_value());
    QWidget *built = owner.findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(built->findChild<QPushButton *>()->text(), QStringLiteral("Gut"));

    NibNameTable withList {nullptr, QList<QObject *>()};
    EXPECT_TRUE(
        BundleLocalizedNibLoading::localizingLoadNibFile(folder.filePath(QStringLiteral("Prefs.ui")), withList));
    ASSERT_EQ(withList.topLevelObjects->size(), 1);
    std::unique_ptr<QObject> collected(withList.topLevelObjects->front());
    EXPECT_EQ(static_cast<QWidget *>(collected.get())->windowTitle(), QStringLiteral("Einstellungen"));

    // Outside every bundle: loaded as it is.
    NibNameTable outside {nullptr, QList<QObject *>()};
    EXPECT_TRUE(BundleLocalizedNibLoading::localizingLoadNibFile(QStringLiteral("/elsewhere/Prefs.ui"), outside));
    std::unique_ptr<QObject> plain(outside.topLevelObjects->front());
    EXPECT_EQ(static_cast<QWidget *>(plain.get())->windowTitle(), QStringLiteral("Preferences"));

    NibNameTable unknown {nullptr, QList<QObject *>()};
    EXPECT_FALSE(
        BundleLocalizedNibLoading::localizingLoadNibFile(folder.filePath(QStringLiteral("Unknown.ui")), unknown));
    NibRegistry::unregisterNib(QStringLiteral("Prefs"));
}
