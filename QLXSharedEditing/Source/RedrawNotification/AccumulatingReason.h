#pragma once
// The reason the redraw queue collects between two deliveries: the OR of the
// flags and animated flags of every reason queued meanwhile, and the set of
// those reasons (equal reasons are held once), whose handlers run when the
// accumulation is delivered.
//
// Threads: as RedrawReason; the set is guarded by the same mutex.
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include <unordered_map>
#include <vector>

class AccumulatingReason;
using AccumulatingReasonPtr = std::shared_ptr<AccumulatingReason>;

class QLXSHAREDEDITING_EXPORT AccumulatingReason : public RedrawReason
{
public:
    AccumulatingReason(RedrawFlags flags, bool animated);

    static AccumulatingReasonPtr empty();

    // Adds the reason to the set (unless an equal one is there) and ORs its
    // flags and animated flag into this one.
    void accumulateReason(const RedrawReasonPtr &reason);
    // The reasons collected, in the order they were first queued.
    std::vector<RedrawReasonPtr> unionedReasons() const;

    bool ignoreThisNotification() const;
    void setIgnoreThisNotification(bool ignore);

    // The entries of the user info of every collected reason; the stored
    // user info of the accumulation itself is not part of it.
    QVariantMap userInfo() const override;
    RedrawReasonPtr copy() const override;
    // The descriptions of the collected reasons joined by ", ".
    QString description() const override;
    QString longDescription() const;

private:
    // Guarded by m_mutex. The index maps a reason's hash to the positions of
    // reasons with that hash, so equal reasons are found without a walk.
    std::vector<RedrawReasonPtr> m_unioned;
    std::unordered_map<quint64, std::vector<std::size_t>> m_index;
    bool m_ignore = false;
};
