#pragma once
// A localizer that takes over objects of its own kinds from the interface
// localizer (BundleLocalizedNibLoading): it is asked, in registration order,
// whether it handles an object, and the first that does localizes it alone.
//
// Threads: called on the main thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>

#include <memory>

class LocalizationBundle;
class QObject;

class QLXSHARED_EXPORT CustomBundleLocalizer
{
public:
    virtual ~CustomBundleLocalizer();
    virtual bool canHandleObject(QObject *object) = 0;
    virtual void customLocalizaionOfObject(QObject *object, const QString &table,
                                           const std::shared_ptr<LocalizationBundle> &bundle) = 0;
};
