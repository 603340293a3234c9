#pragma once
// Where the date parsers find their outside scripts ("ParseTime" and
// "ParseTime2", type "py"): the library's own bundle, which carries both
// scripts inside the library and writes them into the user's private
// temporary folder (mode 0700) on first use, or a folder of script files
// (an installed resource folder).
//
// Threads: immutable once made apart from the library bundle's one-time
// writing, which is guarded by its mutex; every member may be called from any
// thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT DateTimeParserBundle
{
public:
    // The bundle of the library (the scripts it carries).
    static std::shared_ptr<const DateTimeParserBundle> libraryBundle();
    // A bundle of the files "<name>.<type>" in the folder.
    static std::shared_ptr<const DateTimeParserBundle> bundleAtFolder(const QString &folderPath);

    virtual ~DateTimeParserBundle();

    // The path of the resource, or a null text when the bundle has none.
    virtual QString pathForResource(const QString &name, const QString &type) const;

    // The text of a resource the library carries ("ParseTime", "ParseTime2";
    // type "py"); empty for others.
    static QByteArray libraryResourceText(const QString &name, const QString &type);

protected:
    explicit DateTimeParserBundle(QString folderPath);

private:
    class LibraryBundle;
    QString m_folderPath;
};
