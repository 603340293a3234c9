#pragma once
// What an export option and a publication record need of the publishing end
// point that receives an encoded file. Every publishing end point derives
// from it (and so archives through plat::Coding); the option and the record
// hold their end point through this view, so they do not depend on the end
// points' own classes.
//
// Archives name the end point's class; the option and the record decode it
// with the allow-list kArchiveClassName ("PublishingEndPoint"), which admits
// every end point class registered as its subclass.
//
// Threads: as the end point that implements it.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>

class QLXSHAREDMODERN_EXPORT PublishingTarget : public plat::Coding
{
public:
    // The class name every end point class is registered under or below.
    static const QString kArchiveClassName; // "PublishingEndPoint"

    ~PublishingTarget() override;

    // Asks a running publication to stop (nothing when none runs).
    virtual void cancelPublishingOperation() = 0;

    // End point equality and hash as the end points define them.
    virtual bool isEqual(const std::shared_ptr<const PublishingTarget> &other) const = 0;
    virtual std::uint64_t hash() const = 0;

    virtual QString endpointName() const = 0;
    virtual QString endPointFactoryName() const = 0;
    virtual QImage icon() const = 0;
    virtual QString uploadTitle() const = 0;
    virtual QString uploadDescription() const = 0;
    virtual QUrl publicationURL() const = 0;
};

using PublishingTargetPtr = std::shared_ptr<PublishingTarget>;
