#pragma once
// Translating the user-visible strings of an interface after it was built,
// from the strings table named after the interface, so one English
// interface serves every language: titles, labels, texts, placeholders and
// tool tips of windows, widgets, buttons, menus, actions, tab bars, header
// views and tool bars are looked up with their English text as key.
//
// What is translated, the first matching case deciding:
//   a registered CustomBundleLocalizer that handles the object: it alone;
//   a list: each element;
//   QHeaderView: the texts of its model's horizontal (or vertical) sections;
//   QMenu: its title, then each action;  QMenuBar: each action;
//   QAction: its tool tip and text, then its menu;
//   QToolBar: its tool tip, each action and the widget shown for it;
//   a window: its title, then it is walked as a widget;
//   a widget: its tool tip first, then
//     QGroupBox: title;  QComboBox: each item's text;  QTabBar: each tab's
//     text and tool tip;  QAbstractButton: its text (a button showing only
//     its icon keeps it and is named in the log, "Skipping <button>"), an
//     "alternateTitle" property when it has one, and the menu it pops up;
//     QLineEdit: text and placeholder;  QLabel: text;  other widgets with
//     "placeholderText": that;  then the widget's own actions, then each
//     child widget (menus are reached through their owners' actions and
//     buttons);
//   anything else: nothing.
// An empty text is not looked up; a text without an entry stays as it is.
// Within one call an action or menu reached several times (one action in
// a menu and a tool bar, say) is translated once, and so is a menu's title,
// which is the text of the action that shows the menu.
//
// Threads: main thread only (widgets); the localizer registry is not locked.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Localization/NibRegistry.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>

class CustomBundleLocalizer;
class LocalizationBundle;
class QObject;

namespace BundleLocalizedNibLoading {

QLXSHARED_EXPORT void addCustomBundleLocalizer(const std::shared_ptr<CustomBundleLocalizer> &localizer);
QLXSHARED_EXPORT void removeCustomBundleLocalizer(const std::shared_ptr<CustomBundleLocalizer> &localizer);

// Loads the interface file (NibRegistry), translating it when its bundle
// (the first framework, then bundle, then the main bundle whose folder
// holds the file) has a strings table named after it that is not English
// ("English.lproj" or "en.lproj"); otherwise the interface is only loaded.
// The top-level objects are collected for translation even when the name
// table brings no list. Answers whether the interface was built.
QLXSHARED_EXPORT bool localizingLoadNibFile(const QString &nibPath, NibNameTable &externalNameTable);

// Translates objects already built with the bundle's table named nibName.
// False when there is no such table or it is English.
QLXSHARED_EXPORT bool localizeObjects(const QList<QObject *> &objects, const QString &nibName,
                                      const std::shared_ptr<LocalizationBundle> &bundle);

// One object and what it holds (see above).
QLXSHARED_EXPORT void localizeStringsInObject(QObject *object, const QString &table,
                                              const std::shared_ptr<LocalizationBundle> &bundle);
QLXSHARED_EXPORT void localizeStringsInObjects(const QList<QObject *> &objects, const QString &table,
                                               const std::shared_ptr<LocalizationBundle> &bundle);

// The translation of a text; nullopt for an empty text; the text itself
// when the table has no entry for it.
QLXSHARED_EXPORT std::optional<QString> localizedStringForString(const QString &string, const QString &table,
                                                                 const std::shared_ptr<LocalizationBundle> &bundle);

// Each reads one property, translates it and sets the translation.
//   title: a QAction's text, a window's title, else the "title" property;
//   label: a QAction's text, else the "label" property;
//   alternateTitle, stringValue ("text"), placeholderString
//   ("placeholderText"), toolTip.
QLXSHARED_EXPORT void localizeTitleOfObject(QObject *object, const QString &table,
                                            const std::shared_ptr<LocalizationBundle> &bundle);
QLXSHARED_EXPORT void localizeLabelOfObject(QObject *object, const QString &table,
                                            const std::shared_ptr<LocalizationBundle> &bundle);
QLXSHARED_EXPORT void localizeAlternateTitleOfObject(QObject *object, const QString &table,
                                                     const std::shared_ptr<LocalizationBundle> &bundle);
QLXSHARED_EXPORT void localizeStringValueOfObject(QObject *object, const QString &table,
                                                  const std::shared_ptr<LocalizationBundle> &bundle);
QLXSHARED_EXPORT void localizePlaceholderStringOfObject(QObject *object, const QString &table,
                                                        const std::shared_ptr<LocalizationBundle> &bundle);
QLXSHARED_EXPORT void localizeToolTipOfObject(QObject *object, const QString &table,
                                              const std::shared_ptr<LocalizationBundle> &bundle);

} // namespace BundleLocalizedNibLoading
