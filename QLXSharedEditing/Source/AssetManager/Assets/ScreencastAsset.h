#pragma once
// The asset of a screen recording: the movie plus the recorded input (mouse,
// keyboard, cursor and screen events) that the recording's MetadataRecorder
// holds. The recorder lives in a side file beside the movie, named like the
// movie with the extension "metadata" ("clip.take.mov" has
// "clip.take.metadata"); a movie that has one loads as a screencast asset.
//
// The side file is written through a temporary file renamed into place, so a
// failed save keeps the previous side file and reports why.
//
// From the recorder the asset makes, on first use, the managers that turn the
// events into what is drawn: clicks, the cursor and key presses. Each is made
// once per recorder: a new recorder replaces them, so readers always follow
// the current recording.
//
// Threads: the recorder and the managers are guarded by m_metadataMutex (a
// leaf lock); managers are made outside it and the first one made for the
// current recorder is kept. Any thread may read or replace them.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"

#include <QtCore/QRectF>

class KeyboardAnimationManager;
class MetadataRecorder;
class MouseAnimationManager;
class MouseCursorManager;

class QLXSHAREDEDITING_EXPORT ScreencastAsset : public Asset
{
public:
    static const QString kArchiveClassName; // "ScreencastAsset"
    static const QString kMetadataKey; // "_metadata"
    static const QString kMetadataExtension; // "metadata"

    // The asset of a recording's movie with its recorded input (which may be
    // null).
    static std::shared_ptr<ScreencastAsset> assetWithAVAsset(const plat::MediaAssetPtr &avasset,
                                                             const std::shared_ptr<MetadataRecorder> &metadata);
    // Without a recorder: raises "BadCall" ("Please call using the method
    // that also takes metadata").
    static std::shared_ptr<ScreencastAsset> assetWithAVAsset(const plat::MediaAssetPtr &avasset);
    ScreencastAsset(const plat::MediaAssetPtr &avasset, const std::shared_ptr<MetadataRecorder> &metadata);
    // Only for decoding.
    ScreencastAsset();
    ~ScreencastAsset() override;

    // The side file of a movie: same folder, the name without its last
    // extension, ".metadata"; null for a null path.
    static QString metadataURLForAssetURL(const QString &path);
    QString metadataURL() const;
    // Whether something that is not a folder exists at the side file's place.
    static bool metadataExistsForAssetURL(const QString &path);
    static bool metadataExistsForAVURLAsset(const plat::MediaAssetPtr &avasset);
    // The recorder archived in the movie's side file; null when the file is
    // missing, unreadable or holds something else.
    static std::shared_ptr<MetadataRecorder> loadAndVerifyMetadataFrom(const plat::MediaAssetPtr &avasset);
    // Writes the recorder into the side file (replacing it only once the new
    // one is complete); false and *error when there is no recorder, no side
    // file place, or the write fails.
    bool saveScreencastMetadata(plat::ErrorPtr *error = nullptr) const;

    std::shared_ptr<MetadataRecorder> metadata() const;
    // Stores the recorder; managers made from the previous one are replaced
    // by managers of this one, and the key presses are rebuilt.
    void setMetadata(const std::shared_ptr<MetadataRecorder> &metadata);
    std::shared_ptr<MouseAnimationManager> mouseAnimationManager();
    std::shared_ptr<KeyboardAnimationManager> keyboardAnimationManager();
    std::shared_ptr<MouseCursorManager> mouseCursorManager();
    bool isOriginalProjectAsset() const { return false; }
    // The box around every recorded mouse-button press (left, right or other
    // button), in screen coordinates; empty without any.
    QRectF mouseEventBoundingBox() const;

    // "Screencast".
    QString readableName() const override;
    // The movie and, when there is one, its side file.
    QStringList urlsForAsset() const override;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    template <class Manager>
    std::shared_ptr<Manager> managerOfCurrentRecording(
        std::shared_ptr<Manager> ScreencastAsset::*slot,
        const std::function<std::shared_ptr<Manager>(const std::shared_ptr<MetadataRecorder> &)> &make);

    mutable std::mutex m_metadataMutex;
    std::shared_ptr<MetadataRecorder> m_metadata;
    std::shared_ptr<MouseAnimationManager> m_mouseAnimationManager;
    std::shared_ptr<KeyboardAnimationManager> m_keyboardAnimationManager;
    std::shared_ptr<MouseCursorManager> m_mouseCursorManager;
};

using ScreencastAssetPtr = std::shared_ptr<ScreencastAsset>;
