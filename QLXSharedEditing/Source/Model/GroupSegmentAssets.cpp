// The asset manager a group shares with its nested groups, the binding of
// added segments to the manager's assets, the assets the group uses, its
// frame rate, the clamping of time mappings and the volume steps.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/AssetUser.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cmath>

void GroupSegment::setAssetManager(const std::shared_ptr<AssetManager> &assetManager)
{
    {
        ModelLockGuard lock;
        m_assetManager = assetManager;
        if (assetManager)
            m_checkForNilAssetManager = true;
    }
    auto self = sharedGroup();
    std::vector<std::shared_ptr<GroupSegment>> holders;
    iterateSegmentsRecursively([&](const std::shared_ptr<GroupSegment> &holder, const SegmentPtr &) {
        if (holder != self && std::find(holders.begin(), holders.end(), holder) == holders.end())
            holders.push_back(holder);
        return true;
    });
    for (const auto &holder : holders)
        holder->setAssetManager(assetManager);
}

std::shared_ptr<AssetManager> GroupSegment::assetManager() const
{
    ModelLockGuard lock;
    if (!m_assetManager && m_checkForNilAssetManager)
        throw plat::Exception(QStringLiteral("NoAssetManager"), QStringLiteral("No reference to asset manager"));
    return m_assetManager;
}

std::shared_ptr<AssetManager> GroupSegment::assetManagerWithNoExceptions() const
{
    ModelLockGuard lock;
    return m_assetManager;
}

bool GroupSegment::checkForNilAssetManager() const
{
    ModelLockGuard lock;
    return m_checkForNilAssetManager;
}

bool GroupSegment::resolveAssetsWithCompletionHandler(const ResolutionHandler &handler)
{
    const auto manager = assetManagerWithNoExceptions();
    if (!manager) {
        if (handler)
            handler(false,
                    plat::Error::make(
                        segmentClassName(), 0,
                        QStringLiteral("Cannot call resolveAssetsAsync on Project, it's AssetManager is nil")),
                    {});
        return false;
    }
    return manager->resolveAssetsForGroup(
        *this, [handler](bool success, const plat::ErrorPtr &error, const QVariantMap &result) {
            if (handler)
                handler(success, error, result);
        });
}

bool GroupSegment::verifyAssetIsInLocalManager(const SegmentPtr &segment, std::shared_ptr<Asset> *asset,
                                               plat::ErrorPtr *error)
{
    const auto manager = assetManager();
    if (!manager)
        throw plat::Exception(
            QStringLiteral("NoAssetManager"),
            QStringLiteral("Can't call method verifyAssetIsInLocalManager when there is no assetManager"));
    auto *user = dynamic_cast<AssetUser *>(segment.get());
    if (!user)
        return true;
    const auto own = user->asset();
    const auto held = manager->assetsAsArray();
    for (const auto &candidate : held) {
        if (candidate == own) {
            if (asset)
                *asset = candidate;
            return true;
        }
    }
    for (const auto &candidate : held) {
        if (candidate && own && candidate->isEqualToAsset(own.get())) {
            if (!user->replaceAssetReference(candidate, error))
                return false;
            if (asset)
                *asset = candidate;
            return true;
        }
    }
    ErrorDomain::setError(error, "The asset %@ isn't loaded into this project's manager",
                          own ? own->readableName() : QStringLiteral("(none)"));
    return false;
}

GroupSegment::SegmentPtr GroupSegment::assignGroupReference(const SegmentPtr &segment, plat::ErrorPtr *error)
{
    if (!segment)
        return nullptr;
    if (auto owner = segment->owningGroup())
        plat::Exception::raise(QStringLiteral("BadAddOp"),
                               "Cannot add segment %@ twice. Trying to add to GroupSegment 0%x, but it's already a "
                               "member of 0%x",
                               segment->description(), quintptr(this), quintptr(owner.get()));
    // A group that has no manager yet (a nested group being formed) binds the
    // asset when it joins a project with one.
    auto *user = dynamic_cast<AssetUser *>(segment.get());
    if (user && assetManagerWithNoExceptions()) {
        std::shared_ptr<Asset> managed;
        plat::ErrorPtr bindError;
        if (!verifyAssetIsInLocalManager(segment, &managed, &bindError)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   "%@ was unable to load/lookup the asset %@ using our manager %@, "
                   "error: %@",
                   description(), user->asset() ? user->asset()->readableName() : QString(),
                   QStringLiteral("AssetManager"), bindError ? bindError->description() : QString());
            if (error)
                *error = bindError;
            return nullptr;
        }
        if (managed && managed != user->asset() && !user->replaceAssetReference(managed, error))
            return nullptr;
    }
    segment->setOwningGroup(sharedGroup());
    return segment;
}

std::vector<std::shared_ptr<Asset>> GroupSegment::activeAssetsInGroup() const
{
    std::vector<std::shared_ptr<Asset>> assets;
    for (const SegmentPtr &segment : segments()) {
        auto *user = dynamic_cast<AssetUser *>(segment.get());
        if (!user || !isKindOf(segment, QStringLiteral("AssetSegment")))
            continue;
        if (auto asset = user->asset(); asset && std::find(assets.begin(), assets.end(), asset) == assets.end())
            assets.push_back(asset);
    }
    return assets;
}

std::vector<std::shared_ptr<Asset>> GroupSegment::unusedAssets() const
{
    const auto manager = assetManagerWithNoExceptions();
    if (!manager)
        return {};
    const auto active = activeAssetsInGroup();
    std::vector<std::shared_ptr<Asset>> unused;
    for (const auto &asset : manager->assetsAsArray()) {
        if (std::find(active.begin(), active.end(), asset) == active.end())
            unused.push_back(asset);
    }
    return unused;
}

bool GroupSegment::fps(double *value) const
{
    const auto assets = activeAssetsInGroup();
    if (assets.empty())
        return false;
    for (const auto &asset : assets) {
        const double rate = asset->fps();
        if (std::isnan(*value) || rate > *value)
            *value = rate;
    }
    return true;
}

double GroupSegment::fps()
{
    double largest = 0.0;
    for (const auto &group : groupsIncludingUs()) {
        double value = 0.0;
        group->fps(&value);
        if (!std::isnan(value))
            largest = std::max(largest, value);
    }
    return largest == 0.0 ? 30.0 : largest;
}

plat::MediaTime GroupSegment::durationUsingAssetsOfSegments(const SegmentList &segments)
{
    plat::MediaTime result = plat::MediaTime::zero();
    for (const SegmentPtr &segment : segments) {
        plat::MediaTime candidate = plat::MediaTime::invalid();
        if (auto asset = std::dynamic_pointer_cast<AssetSegment>(segment))
            candidate = asset->greatestPossibleEndTime();
        else if (segment && segment->targetTimeRange().isValid())
            candidate = segment->targetTimeRange().end();
        if (candidate.isValid())
            result = std::max(result, candidate);
    }
    return result;
}

GroupSegment::TimeMapping GroupSegment::clampTimeMapping(const TimeMapping &mapping, const plat::MediaTimeRange &range)
{
    const plat::MediaTimeRange source = mapping.source;
    const plat::MediaTime start = range.clampTime(source.start());
    const plat::MediaTime end = range.clampTime(source.end());
    plat::MediaTimeRange clamped = start.isValid() && end.isValid()
                                       ? plat::MediaTimeRange::makeFromTimeToTime(start, end)
                                       : source;
    if (!range.containsTimeRange(clamped))
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Clamped the given range %@ to be within %@. Result is %@, with end: %@, Yet the clamped result still "
               "doesn't 'fit' inside the range that was clamped to!",
               source.description(), range.description(), clamped.description(), clamped.end().description());
    if (clamped == source)
        return mapping;
    // A source of no length cannot give a proportion: the target keeps its
    // length and moves with the source's start.
    const double sourceSeconds = source.duration().seconds();
    TimeMapping result {clamped, mapping.target};
    const plat::MediaTime shift = clamped.start() - source.start();
    if (!(sourceSeconds > 0)) {
        result.target.setStart(mapping.target.start() + shift);
        return result;
    }
    const plat::MediaTime targetDuration = mapping.target.duration();
    if (shift != plat::MediaTime::zero()) {
        const double r = shift.seconds() / sourceSeconds;
        const plat::MediaTime moved = targetDuration.multiplyByFloat64(r);
        result.target.setStart(mapping.target.start() + moved);
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Start was shifted in by %@. Thats %f pct. Shifted target right by: %@",
               shift.description(), r, moved.description());
    }
    const plat::MediaTime cut = source.duration() - clamped.duration();
    if (cut != plat::MediaTime::zero()) {
        const double q = cut.seconds() / sourceSeconds;
        const plat::MediaTime reduced = targetDuration.multiplyByFloat64(q);
        result.target.setDuration(targetDuration - reduced);
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
               "Duration was reduced by %@. Thats %f pct. Reduced target duration by: %@", cut.description(), q,
               reduced.description());
    }
    return result;
}

namespace {

constexpr float kVolumeStep = 0.1f;
constexpr float kMaximumVolume = 5.0f;

} // namespace

void GroupSegment::raiseVolume(const SegmentList &segments)
{
    stepVolume(segments, true, QCoreApplication::translate("GroupSegment", "Raise Volume"));
}

void GroupSegment::lowerVolume(const SegmentList &segments)
{
    stepVolume(segments, false, QCoreApplication::translate("GroupSegment", "Lower Volume"));
}

void GroupSegment::stepVolume(const SegmentList &segments, bool raise, const QString &actionName)
{
    const SegmentList visible = filterOutInvisibleSegments(segments);
    if (visible.empty())
        return;
    VolumeRecord record;
    for (const SegmentPtr &segment : visible) {
        if (auto media = std::dynamic_pointer_cast<AudioVisualSegment>(segment)) {
            const float volume = media->volume();
            record.emplace_back(segment->uid(), volume);
            media->setVolume(raise ? std::min(volume + kVolumeStep, kMaximumVolume)
                                   : std::max(volume - kVolumeStep, 0.0f));
        }
    }
    registerVolumeUndo(record, actionName);
}

void GroupSegment::registerVolumeUndo(const VolumeRecord &record, const QString &actionName)
{
    auto manager = undoManager();
    if (!manager)
        return;
    std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
    manager->registerUndo(this, [weakSelf, record] {
        if (auto self = weakSelf.lock())
            self->undoVolumeChange(record);
    });
    if (!actionName.isEmpty())
        manager->setActionName(actionName);
}

void GroupSegment::undoVolumeChange(const VolumeRecord &record)
{
    // By uid: an undo that brought a segment back made a new object of it.
    VolumeRecord present;
    for (const auto &[uid, volume] : record) {
        if (auto media = std::dynamic_pointer_cast<AudioVisualSegment>(findSegmentWithUIDAtAnyDepth(uid))) {
            present.emplace_back(uid, media->volume());
            media->setVolume(volume);
        }
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawAudioVolumeChanged));
    registerVolumeUndo(present, QString());
}
