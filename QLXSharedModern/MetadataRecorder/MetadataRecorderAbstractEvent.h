#pragma once
// The common base of the records an input-event recorder keeps: a time
// stamp in seconds (which clock it counts on depends on the kind of record,
// see MetadataRecorder.h).
//
// Archived under "MetadataRecorderAbstractEvent" with the key
// "self.timestamp".
//
// Threads: records are not changed once a recorder has stored them (the
// exceptions are named by the subclasses), so any thread may read them.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QString>

#include <memory>

class QLXSHAREDMODERN_EXPORT MetadataRecorderAbstractEvent : public plat::Coding
{
public:
    static const QString kClassName; // "MetadataRecorderAbstractEvent"
    static const QString kTimestampKey; // "self.timestamp"

    MetadataRecorderAbstractEvent() = default;
    ~MetadataRecorderAbstractEvent() override;

    double timestamp() const { return m_timestamp; }
    void setTimestamp(double seconds) { m_timestamp = seconds; }

    // A new record of the same class with the same fields.
    virtual std::shared_ptr<MetadataRecorderAbstractEvent> copyEvent() const;
    virtual QString description() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

    // Every record class answers true.
    static bool supportsSecureCoding() { return true; }

protected:
    MetadataRecorderAbstractEvent(const MetadataRecorderAbstractEvent &) = default;
    MetadataRecorderAbstractEvent &operator=(const MetadataRecorderAbstractEvent &) = default;

private:
    double m_timestamp = 0.0;
};

using MetadataRecorderAbstractEventPtr = std::shared_ptr<MetadataRecorderAbstractEvent>;
