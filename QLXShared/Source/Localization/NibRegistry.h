#pragma once
// Interfaces built in code, loaded by name as interface files are: each
// interface registers a builder under its name, and loading the file
// "<folder>/<name>.<extension>" runs the builder of <name> (the folder only
// tells which bundle the interface belongs to, for its strings table).
//
//   NibRegistry::registerNib("Preferences", [](QObject *owner) { ... return topLevelObjects; });
//
// Threads: the registry is guarded by its own lock; builders run on the calling
// thread (the main thread for widgets).
#include "QLXSharedExport.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QObject;

// What a load is given and hands back: the owner of the interface (the
// builders' parent for what they make) and, when present, the list that
// collects the interface's top-level objects.
struct QLXSHARED_EXPORT NibNameTable
{
    QObject *owner = nullptr;
    std::optional<QList<QObject *>> topLevelObjects;
};

class QLXSHARED_EXPORT NibRegistry
{
public:
    // Makes the interface's top-level objects.
    using NibBuilder = std::function<QList<QObject *>(QObject *owner)>;

    NibRegistry() = delete;

    static void registerNib(const QString &nibName, NibBuilder builder);
    static void unregisterNib(const QString &nibName);

    // The interface's name: the file's last path component without extension.
    static QString nibNameOfFile(const QString &nibPath);

    // Builds the interface of the file; its top-level objects are appended
    // to nameTable.topLevelObjects when that list is present. False (and a
    // warning in the log) for an interface that is not registered.
    static bool loadNibFile(const QString &nibPath, NibNameTable &nameTable);
};
