#include "QLXSharedEditing/Source/Gestures/Gesture.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"
#include "QLXSharedModern/UI/ColorQLXModernAdditions.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Bookmark.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QUrl>

#include <algorithm>
#include <climits>
#include <cmath>

const QString kGestureColour = QStringLiteral("gestureColour");
const QString kGestureTouchSize = QStringLiteral("touchSize");
const QString kGestureOpacityKeyframes = QStringLiteral("opacityKeyframes");

const QString Gesture::kClassName = QStringLiteral("Gesture");
const QString Gesture::kNameKey = QStringLiteral("self.name");
const QString Gesture::kBuiltInKey = QStringLiteral("self.builtIn");
const QString Gesture::kTouchSizeKey = QStringLiteral("self.defaultTouchSizeForGestureSegments");
const QString Gesture::kTouchColorDataKey = QStringLiteral("_touchColorData");
const QString Gesture::kTouchDataKey = QStringLiteral("_touchData");
const QString Gesture::kBaseNameProperty = QStringLiteral("baseName");
const QString Gesture::kNameProperty = QStringLiteral("name");

namespace {

[[maybe_unused]] const bool kGestureRegistered = plat::registerArchiveClassWhenLoaded<Gesture>(Gesture::kClassName);

bool gestureRectIsEmpty(const QRectF &rect) { return rect.width() <= 0.0 || rect.height() <= 0.0; }

// The archive keeps JSON values as they are, except null (an end sample's
// "end"), which archives do not hold as a value: it becomes an empty text,
// which marks the end just as well.
QVariant gestureArchivableValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = gestureArchivableValue(*it);
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &element : list)
            element = gestureArchivableValue(element);
        return list;
    }
    if (value.isNull() && value.typeId() != QMetaType::QString)
        return QString();
    return value;
}

} // namespace

Gesture::Gesture()
    : m_defaultTouchColor(defaultTouchColourObject())
{}

Gesture::~Gesture() = default;

QColor Gesture::defaultTouchColourObject() { return QColor::fromRgbF(0.0f, 1.0f, 0.0f, 0.6f); }

bool Gesture::isSafeBaseName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool Gesture::refuseUnsafeName(const QString &name, plat::ErrorPtr *error) const
{
    if (isSafeBaseName(name))
        return false;
    ErrorDomain::setError(error, "The name contains invalid characters");
    return true;
}

GesturePtr Gesture::gestureFromRecordedData(const QVariantList &samples, const QString &baseName, plat::ErrorPtr *)
{
    auto gesture = std::make_shared<Gesture>();
    gesture->m_baseName = baseName;
    gesture->m_builtIn = true;
    gesture->m_defaultTouchSize = kDefaultTouchSize;
    gesture->m_defaultTouchColor = defaultTouchColourObject();
    gesture->setOriginalTouchDictionaries(samples);
    gesture->workOutTransientState();
    return gesture;
}

GesturePtr Gesture::gestureFromFile(const QString &path, plat::ErrorPtr *error)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (bytes.isEmpty()) {
        ErrorDomain::setError(error, "Cannot create gesture from file %@, can't read it (comes out empty)", path);
        return nullptr;
    }
    static const QRegularExpression namePattern(QStringLiteral("^(.+?)(-\\d+|)\\.json$"));
    const QString fileName = QFileInfo(path).fileName();
    const QRegularExpressionMatch match = namePattern.match(fileName);
    if (!match.hasMatch()) {
        ErrorDomain::setError(
            error, "Cannot create gesture from file %@, Cannot work out name (doesn't match our regex)", fileName);
        return nullptr;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        ErrorDomain::setError(error, "%@", parseError.errorString());
        return nullptr;
    }
    if (!document.isArray()) {
        ErrorDomain::setError(
            error,
            "Cannot create gesture from file %@, The JSON data isnt of the expected type (NSArray). Instead got: %@",
            path, document.isObject() ? QStringLiteral("NSDictionary") : QStringLiteral("NSNull"));
        return nullptr;
    }
    auto gesture = gestureFromRecordedData(document.array().toVariantList(), match.captured(1), error);
    const QByteArray bookmark = plat::Bookmark::create(QFileInfo(path).absoluteFilePath(), 0, error);
    if (bookmark.isEmpty())
        return nullptr;
    gesture->setOriginatingFileBookmark(bookmark);
    return gesture;
}

void Gesture::setBaseNameUnchecked(const QString &name)
{
    willChange(kBaseNameProperty);
    {
        std::lock_guard lock(m_stateMutex);
        m_baseName = name;
    }
    didChange(kBaseNameProperty);
}

void Gesture::setDefaultTouchColor(const QColor &colour)
{
    if (const auto safe = ColorQLXModernAdditions::qlxSafeRGBComponentAccessibleColor(colour)) {
        std::lock_guard lock(m_stateMutex);
        m_defaultTouchColor = *safe;
    }
}

QVariantList Gesture::originalTouchDictionaries() const
{
    std::lock_guard lock(m_stateMutex);
    return m_originalTouchDictionaries;
}

void Gesture::setOriginalTouchDictionaries(QVariantList samples)
{
    std::lock_guard lock(m_stateMutex);
    m_originalTouchDictionaries = std::move(samples);
}

std::vector<GestureItemPtr> Gesture::items() const
{
    std::lock_guard lock(m_stateMutex);
    return m_items;
}

std::vector<std::shared_ptr<KeyframeContainerImpl>> Gesture::normalizedOpacityKeyframes() const
{
    std::lock_guard lock(m_stateMutex);
    return m_normalizedOpacityKeyframes.value_or(std::vector<std::shared_ptr<KeyframeContainerImpl>> {});
}

void Gesture::setNormalizedOpacityKeyframes(std::vector<std::shared_ptr<KeyframeContainerImpl>> curves)
{
    std::lock_guard lock(m_stateMutex);
    m_normalizedOpacityKeyframes = std::move(curves);
}

QByteArray Gesture::originatingFileBookmark() const
{
    std::lock_guard lock(m_stateMutex);
    return m_originatingFileBookmark;
}

void Gesture::setOriginatingFileBookmark(QByteArray bookmark)
{
    std::lock_guard lock(m_stateMutex);
    m_originatingFileBookmark = std::move(bookmark);
}

QString Gesture::name() const { return QStringLiteral("%1 - %2").arg(baseName()).arg(m_maximumNumberOfTouches); }

double Gesture::sizeOfTouchAsPercentageOfViewWidth() const { return defaultTouchSizeForGestureSegments() / 1024.0; }

void Gesture::iterateOriginalTouchDictionaries(const ItemVisitor &visitor)
{
    if (!visitor)
        return;
    QRectF runningFrame;
    for (const QVariant &sample : originalTouchDictionaries()) {
        QVariantMap dictionary = sample.toMap();
        const auto metadata = dictionary.constFind(GestureItem::kMetadataKey);
        if (metadata != dictionary.constEnd()) {
            const QVariantMap settings = metadata->toMap();
            {
                std::lock_guard lock(m_stateMutex);
                m_defaultTouchColor = ColorQLXModernAdditions::qlxColourFromJSONRepresentation(
                                          settings.value(kGestureColour).toMap())
                                          .value_or(QColor::fromRgbF(0, 0, 0, 0));
                m_defaultTouchSize = settings.value(kGestureTouchSize).toInt();
            }
            const QVariant curves = settings.value(kGestureOpacityKeyframes);
            if (curves.typeId() == QMetaType::QVariantList) {
                std::vector<std::shared_ptr<KeyframeContainerImpl>> read;
                for (const QVariant &curve : curves.toList()) {
                    if (auto container = KeyframeContainerImpl::objectFromQLXJSONRepresentation(
                            QJsonValue::fromVariant(curve)))
                        read.push_back(std::move(container));
                }
                setNormalizedOpacityKeyframes(std::move(read));
            }
        }
        auto item = std::make_shared<GestureItem>(std::move(dictionary));
        if (item->hasViewSize() && gestureRectIsEmpty(runningFrame))
            runningFrame = item->viewSize();
        if (!gestureRectIsEmpty(runningFrame) && !visitor(item))
            return;
        if (item->isEnd())
            return;
    }
}

void Gesture::workOutTransientState()
{
    QLXLogInArea(kLoggingGestures, kQLXLogFlagInfo, kQLXLogAsync, "Computing transient state for '%@'", baseName());
    std::vector<GestureItemPtr> items;
    int smallestCount = INT_MAX;
    int largestCount = INT_MIN;
    QRectF frame;
    double minX = INT_MAX, minY = INT_MAX, maxX = 0, maxY = 0;
    double duration = 0.0;
    iterateOriginalTouchDictionaries([&](const GestureItemPtr &item) {
        if (!item->hasLocations())
            return true;
        const int count = static_cast<int>(item->locations().size());
        if (!item->isEnd()) {
            smallestCount = std::min(smallestCount, count);
            largestCount = std::max(largestCount, count);
            if (item->hasViewSize())
                frame = item->viewSize();
            else if (!gestureRectIsEmpty(frame))
                item->fillInEmptyViewSize(frame);
        }
        for (const QPointF &point : item->points()) {
            minX = std::min(minX, point.x());
            minY = std::min(minY, point.y());
            maxX = std::max(maxX, point.x());
            maxY = std::max(maxY, point.y());
        }
        const double time = item->time();
        if (!std::isnan(time))
            duration = std::max(duration, time);
        items.push_back(item);
        return true;
    });
    {
        std::lock_guard lock(m_stateMutex);
        m_items = std::move(items);
    }
    m_duration = duration;
    if (smallestCount != INT_MAX)
        m_minimumNumberOfTouches = smallestCount;
    if (largestCount != INT_MIN)
        m_maximumNumberOfTouches = largestCount;
    m_viewSize = frame;
    if (maxX <= 0.0 || maxY <= 0.0)
        m_locationExtents = QRectF();
    else
        m_locationExtents = QRectF(minX, minY, std::max(1.0, maxX - minX), std::max(1.0, maxY - minY));
    bool haveCurves;
    {
        std::lock_guard lock(m_stateMutex);
        haveCurves = m_normalizedOpacityKeyframes.has_value();
    }
    if (!haveCurves)
        computeOptimizedOpacityKeyframesForEachTouch();
}

void Gesture::computeOptimizedOpacityKeyframesForEachTouch()
{
    QLXLogInArea(kLoggingGestures, kQLXLogFlagInfo, kQLXLogAsync, "Updating opacity for %@", description());
    std::vector<std::shared_ptr<KeyframeContainerImpl>> curves;
    for (int index = 0; index < m_maximumNumberOfTouches; ++index)
        curves.push_back(std::make_shared<KeyframeContainerImpl>(1));
    iterateGestureItems([&curves](const GestureItemPtr &item) {
        const double seconds = item->time();
        if (std::isnan(seconds))
            return true;
        const plat::MediaTime time = plat::MediaTime::makeWithSeconds(seconds, 1000);
        const std::size_t present = static_cast<std::size_t>(item->locations().size());
        for (std::size_t index = 0; index < curves.size(); ++index)
            curves[index]->addDoubleKeyframeWithTime(time, index < present ? 1.0 : 0.0);
        return true;
    });
    for (std::size_t index = 0; index < curves.size(); ++index) {
        const unsigned before = curves[index]->numberOfControlPoints();
        curves[index]->optimizeOutDuplicates();
        QLXLogInArea(kLoggingGestures, kQLXLogFlagVerbose, kQLXLogAsync,
                     "OSG touch item %d has %d (was %d) keyframes, %@", static_cast<int>(index),
                     static_cast<int>(curves[index]->numberOfControlPoints()), static_cast<int>(before),
                     curves[index]->description());
    }
    setNormalizedOpacityKeyframes(std::move(curves));
}

void Gesture::iterateGestureItems(const ItemVisitor &visitor) const
{
    if (!visitor)
        return;
    for (const GestureItemPtr &item : items()) {
        if (!visitor(item) || item->isEnd())
            return;
    }
}

GestureItemPtr Gesture::pointsAtOrAfterTime(double seconds) const
{
    GestureItemPtr found;
    iterateGestureItems([&](const GestureItemPtr &item) {
        if (item->time() >= seconds) {
            found = item;
            return false;
        }
        return true;
    });
    return found;
}

QPointF Gesture::normalizePoint(QPointF point, const QRectF &rect)
{
    if (gestureRectIsEmpty(rect))
        return point;
    return QPointF((point.x() - rect.x()) / rect.width(), (point.y() - rect.y()) / rect.height());
}

std::shared_ptr<KeyframeContainerImpl> Gesture::normalizedOpacityKeyframeForTouchIndex(unsigned index) const
{
    std::lock_guard lock(m_stateMutex);
    if (!m_normalizedOpacityKeyframes || index >= m_normalizedOpacityKeyframes->size())
        return nullptr;
    return (*m_normalizedOpacityKeyframes)[index];
}

QPointF Gesture::normalizeToLocationExtentsAndUniform(QPointF point) const
{
    if (gestureRectIsEmpty(m_locationExtents))
        return point;
    return normalizePoint(point, m_locationExtents) - QPointF(0.5, 0.5);
}

QPointF Gesture::normalizeToViewSizeAndUniform(QPointF point) const
{
    if (gestureRectIsEmpty(m_viewSize))
        return point;
    return normalizePoint(point, m_viewSize) - QPointF(0.5, 0.5);
}

QPointF Gesture::factorForDrawingLocationExtentsWithin(const QRectF &rect) const
{
    return QPointF(m_locationExtents.width() / rect.width(), m_locationExtents.height() / rect.height());
}

QPointF Gesture::factorForDrawingViewSizeWithin(const QRectF &rect) const
{
    return QPointF(m_viewSize.width() / rect.width(), m_viewSize.height() / rect.height());
}

QVariantList Gesture::jsonObject()
{
    std::lock_guard lock(m_stateMutex);
    if (m_originalTouchDictionaries.isEmpty())
        return {};
    QVariantMap first = m_originalTouchDictionaries.first().toMap();
    QVariantMap metadata = first.value(GestureItem::kMetadataKey).toMap();
    metadata.insert(kGestureTouchSize, m_defaultTouchSize);
    metadata.insert(kGestureColour, ColorQLXModernAdditions::qlxJSONRepresentation(m_defaultTouchColor));
    if (m_normalizedOpacityKeyframes && !m_normalizedOpacityKeyframes->empty()) {
        QVariantList curves;
        for (const auto &curve : *m_normalizedOpacityKeyframes)
            curves.append(curve->qlxJSONRepresentation().toVariant());
        metadata.insert(kGestureOpacityKeyframes, curves);
    } else {
        metadata.remove(kGestureOpacityKeyframes);
    }
    first.insert(GestureItem::kMetadataKey, metadata);
    // The samples are the gesture's own: what is written is what it keeps.
    m_originalTouchDictionaries.first() = first;
    return m_originalTouchDictionaries;
}

QVariantMap Gesture::mutableMetadataDictionary() const
{
    std::lock_guard lock(m_stateMutex);
    if (m_originalTouchDictionaries.isEmpty())
        return {};
    return m_originalTouchDictionaries.first().toMap().value(GestureItem::kMetadataKey).toMap();
}

QString Gesture::filenameForBasename(const QString &baseName, int numTouches)
{
    return QStringLiteral("%1-%2.json").arg(baseName).arg(numTouches);
}

QString Gesture::filenameForBasename(const QString &baseName) const
{
    return filenameForBasename(baseName, m_maximumNumberOfTouches);
}

QString Gesture::fullSavePath(const QString &folder) const
{
    return QDir(folder).filePath(filenameForBasename(baseName()));
}

std::optional<QString> Gesture::currentSavedFilePath(plat::ErrorPtr *error) const
{
    const QByteArray bookmark = originatingFileBookmark();
    if (bookmark.isEmpty()) {
        ErrorDomain::setError(error, "The gesture %@ has no file", baseName());
        return std::nullopt;
    }
    const auto resolution = plat::Bookmark::resolve(bookmark, 0, error);
    if (!resolution)
        return std::nullopt;
    return resolution->path;
}

bool Gesture::saveTo(const QString &folder, plat::ErrorPtr *error)
{
    if (refuseUnsafeName(baseName(), error))
        return false;
    std::optional<QString> resolved;
    if (!originatingFileBookmark().isEmpty()) {
        resolved = currentSavedFilePath(error);
        if (!resolved)
            return false;
    }
    std::lock_guard saveLock(m_saveMutex);
    const QString target = fullSavePath(folder);
    const QString writePath = resolved.value_or(target);
    const QByteArray bytes = QJsonDocument(QJsonArray::fromVariantList(jsonObject())).toJson(QJsonDocument::Indented);
    QSaveFile file(writePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ErrorDomain::setError(error, "Cannot write gesture file %@: %@", writePath, file.errorString());
        return false;
    }
    QString finalPath = writePath;
    if (QFileInfo(writePath).fileName() != QFileInfo(target).fileName()) {
        // Never over another file: a name taken meanwhile fails the move.
        if (QFileInfo::exists(target) || !QFile::rename(writePath, target)) {
            ErrorDomain::setError(error, "Cannot move gesture file %@ to %@", writePath, target);
            // The rewritten file stays under its old name; the bookmark must
            // still find it.
            setOriginatingFileBookmark(plat::Bookmark::create(writePath));
            return false;
        }
        finalPath = target;
    }
    // An atomic write makes a new file (a new identity), so the bookmark is
    // made again after every write.
    setOriginatingFileBookmark(plat::Bookmark::create(finalPath));
    return true;
}

bool Gesture::validateBaseName(QString &name, plat::ErrorPtr *error) const
{
    if (name.isEmpty()) {
        ErrorDomain::setError(error, "The name cannot be empty");
        return false;
    }
    if (name == baseName())
        return true;
    const std::optional<QString> current = currentSavedFilePath(error);
    if (!current)
        return false;
    if (refuseUnsafeName(name, error) || !QUrl::fromLocalFile(name).isValid()) {
        ErrorDomain::setError(error, "The name contains invalid characters");
        return false;
    }
    // Probe the file system with a file of that name. The probe is made only
    // where nothing is: an existing file there already shows that the name
    // can be used, and is never removed.
    const QString probe = QFileInfo(*current).absolutePath() + QStringLiteral("/_test-newFile_") + name;
    if (QFileInfo::exists(probe))
        return true;
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write("hello!") != 6) {
        file.close();
        if (QFileInfo::exists(probe) && file.size() == 0)
            QFile::remove(probe);
        ErrorDomain::setError(error, "Invalid characters in name");
        return false;
    }
    file.close();
    const bool existed = QFileInfo::exists(probe);
    QFile::remove(probe);
    if (!existed) {
        ErrorDomain::setError(error, "The name has invalid characters");
        return false;
    }
    return true;
}

bool Gesture::setBaseName(const QString &name, bool checkForExistingFiles, plat::ErrorPtr *error)
{
    if (name == baseName())
        return true;
    if (refuseUnsafeName(name, error))
        return false;
    if (checkForExistingFiles) {
        const std::optional<QString> current = currentSavedFilePath(error);
        if (!current)
            return false;
        if (QFileInfo::exists(QFileInfo(*current).absoluteDir().filePath(filenameForBasename(name)))) {
            ErrorDomain::setError(error, "Cannot set name to %@. There's an existing gesture with this name.", name);
            return false;
        }
    }
    setBaseNameUnchecked(name);
    return true;
}

bool Gesture::deleteFromDisk(plat::ErrorPtr *error)
{
    // A save under way replaces the file and then its bookmark: wait for it,
    // or the old bookmark finds nothing and the new file stays behind.
    std::lock_guard saveLock(m_saveMutex);
    const std::optional<QString> current = currentSavedFilePath(error);
    if (!current)
        return false;
    if (!QFileInfo::exists(*current))
        return true;
    if (!QFile::remove(*current)) {
        ErrorDomain::setError(error, "Cannot remove gesture file %@", *current);
        return false;
    }
    return true;
}

GesturePtr Gesture::copy() const
{
    auto other = std::make_shared<Gesture>();
    other->m_baseName = baseName();
    other->m_builtIn = builtIn();
    other->m_defaultTouchSize = defaultTouchSizeForGestureSegments();
    other->m_defaultTouchColor = defaultTouchColor();
    {
        std::lock_guard lock(m_stateMutex);
        other->m_normalizedOpacityKeyframes = m_normalizedOpacityKeyframes;
        other->m_originalTouchDictionaries = m_originalTouchDictionaries;
    }
    other->workOutTransientState();
    return other;
}

bool Gesture::isEqual(const Gesture *other) const
{
    if (other == this)
        return true;
    return other && typeid(*other) == typeid(*this) && isEqualToGesture(other);
}

bool Gesture::isEqualToGesture(const Gesture *other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    return baseName() == other->baseName()
           && defaultTouchSizeForGestureSegments() == other->defaultTouchSizeForGestureSegments()
           && ColorQLXModernAdditions::qlxIsColourVerySimilarTo(defaultTouchColor(), other->defaultTouchColor())
           && builtIn() == other->builtIn() && m_duration == other->m_duration
           && m_maximumNumberOfTouches == other->m_maximumNumberOfTouches
           && m_minimumNumberOfTouches == other->m_minimumNumberOfTouches && m_viewSize == other->m_viewSize
           && m_locationExtents == other->m_locationExtents;
}

std::uint64_t Gesture::hash() const
{
    // The colour is compared by similarity, so it does not enter the hash:
    // similar colours must hash alike.
    std::uint64_t result = 0;
    const auto add = [&result](std::uint64_t next) { result = result * 31 + next; };
    add(qHash(baseName()));
    add(static_cast<std::uint64_t>(defaultTouchSizeForGestureSegments()));
    add(builtIn() ? 1 : 0);
    add(qHash(m_duration));
    add(static_cast<std::uint64_t>(m_maximumNumberOfTouches));
    add(static_cast<std::uint64_t>(m_minimumNumberOfTouches));
    for (const QRectF &rect : {m_viewSize, m_locationExtents}) {
        add(qHash(rect.x()));
        add(qHash(rect.y()));
        add(qHash(rect.width()));
        add(qHash(rect.height()));
    }
    return result;
}

QString Gesture::description() const
{
    return QStringLiteral("<%1: name=%2, duration=%3, maxTouches=%4, minTouches=%5, # t=%6, builtIn=%7>")
        .arg(kClassName, baseName())
        .arg(m_duration, 0, 'f', 6)
        .arg(m_maximumNumberOfTouches)
        .arg(m_minimumNumberOfTouches)
        .arg(originalTouchDictionaries().size())
        .arg(builtIn() ? 1 : 0);
}

QStringList Gesture::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    if (key == kNameProperty)
        return {kBaseNameProperty};
    return {};
}

QVariant Gesture::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kBaseNameProperty || key == QLatin1String("readOnlyBaseName"))
        return baseName();
    if (key == kNameProperty)
        return name();
    if (key == QLatin1String("builtIn"))
        return builtIn();
    if (key == QLatin1String("defaultTouchSizeForGestureSegments"))
        return defaultTouchSizeForGestureSegments();
    if (key == QLatin1String("defaultTouchColor"))
        return defaultTouchColor();
    if (key == QLatin1String("maximumNumberOfTouches"))
        return m_maximumNumberOfTouches;
    if (key == QLatin1String("duration"))
        return m_duration;
    return plat::Observable::valueForKey(key, error);
}

bool Gesture::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    if (key == kBaseNameProperty)
        return setBaseName(value.toString(), false, error);
    if (key == QLatin1String("readOnlyBaseName"))
        return true;
    if (key == QLatin1String("defaultTouchSizeForGestureSegments")) {
        willChange(key);
        setDefaultTouchSizeForGestureSegments(value.toInt());
        didChange(key);
        return true;
    }
    if (key == QLatin1String("defaultTouchColor")) {
        willChange(key);
        setDefaultTouchColor(value.value<QColor>());
        didChange(key);
        return true;
    }
    return plat::Observable::setValueForKey(value, key, error);
}

bool Gesture::validateValueForKey(QVariant &ioValue, const QString &key, plat::ErrorPtr *error) const
{
    if (key == kBaseNameProperty) {
        QString name = ioValue.toString();
        const bool valid = validateBaseName(name, error);
        ioValue = name;
        return valid;
    }
    return plat::Observable::validateValueForKey(ioValue, key, error);
}

void Gesture::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeString(baseName(), kNameKey);
    coder.encodeBool(builtIn(), kBuiltInKey);
    coder.encodeInt32(defaultTouchSizeForGestureSegments(), kTouchSizeKey);
    coder.encodeData(plat::KeyedArchiver::archivedDataWithRootValue(
                         ColorQLXModernAdditions::qlxJSONRepresentation(defaultTouchColor())),
                     kTouchColorDataKey);
    coder.encodeVariantList(gestureArchivableValue(originalTouchDictionaries()).toList(), kTouchDataKey);
}

bool Gesture::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_baseName = coder.decodeString(kNameKey);
    m_builtIn = coder.decodeBool(kBuiltInKey);
    m_defaultTouchSize = coder.decodeInt32(kTouchSizeKey);
    m_defaultTouchColor = defaultTouchColourObject();
    if (coder.containsValueForKey(kTouchColorDataKey)) {
        const QVariant colour = plat::KeyedUnarchiver::unarchivedObjectOfClasses({},
                                                                                 coder.decodeData(kTouchColorDataKey));
        if (const auto read = ColorQLXModernAdditions::qlxColourFromJSONRepresentation(colour.toMap()))
            m_defaultTouchColor = *read;
    }
    setOriginalTouchDictionaries(coder.decodeVariantList(kTouchDataKey));
    workOutTransientState();
    return true;
}

QString Gesture::baseName() const
{
    std::lock_guard lock(m_stateMutex);
    return m_baseName;
}

bool Gesture::builtIn() const
{
    std::lock_guard lock(m_stateMutex);
    return m_builtIn;
}

void Gesture::setBuiltIn(bool builtIn)
{
    std::lock_guard lock(m_stateMutex);
    m_builtIn = builtIn;
}

int Gesture::defaultTouchSizeForGestureSegments() const
{
    std::lock_guard lock(m_stateMutex);
    return m_defaultTouchSize;
}

void Gesture::setDefaultTouchSizeForGestureSegments(int size)
{
    std::lock_guard lock(m_stateMutex);
    m_defaultTouchSize = size;
}

QColor Gesture::defaultTouchColor() const
{
    std::lock_guard lock(m_stateMutex);
    return m_defaultTouchColor;
}
