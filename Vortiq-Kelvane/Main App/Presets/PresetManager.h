#pragma once
// The user's ordered list of presets, with the selected one (the next
// recording's, the one the settings views edit) and the default one, kept in
// the presets file ("presets" in the support folder) as one keyed archive:
//   "presets"              the ordered set of presets
//   "selectedPresetIndex"  64-bit position of the selected preset, or
//                          kNotFound (the largest 64-bit integer) for none
//   "defaultPresetIndex"   the same for the default preset
//
// Saving writes a temporary file and renames it over the old one, so a
// failed save leaves the previous file; a failure is logged and posted
// (kPresetManagerProblemNotification) for the user. The file is written when
// the selection changes, on first launch, when the main window closes and
// when a recording starts (callers call savePresets or savePresetsSoon), and,
// coalesced onto the main queue, after the list, a preset's name or the
// default changed.
//
// The archive's objects are always encoded on the main thread, from the
// presets as they are at the call; the encoded archive refers to none of
// them. savePresetsSoon() hands it to the presets' writer queue (serial, one
// for the process), which writes its bytes, the file, and frees it, and
// returns; savePresets() writes through the same queue and waits, so writes
// land in the order their saves were made, and a save made while an older one
// still waits for the writer replaces it.
// finishSaving() (at quit) makes a save still coalescing and waits for the
// writer.
//
// A presets file that cannot be read is moved aside as
// "presets.damaged-<yyyyMMdd-HHmmss>" (never overwritten), the user is told
// through the same notification, and the built-in presets take its place.
// When its folder refuses the move (read-only), the file stays, the user is
// told so, and no save writes over it until a later save has moved it aside.
//
// Owned by: the main thread (the list has no lock). The shared manager is
// made under a lock, so two first calls get one manager.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Preset.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/EncodedArchive.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class PresetManager;

// Posted on the main thread with {"message": text, "error": plat::ErrorPtr
// as QVariant (may be absent), "path": the file concerned}.
VORTIQKELVANEAPP_EXPORT extern const QString kPresetManagerProblemNotification; // "PresetManagerProblemNotification"

class VORTIQKELVANEAPP_EXPORT PresetManagerDelegate
{
public:
    virtual ~PresetManagerDelegate();
    virtual void presetManagerDidChangePresets(PresetManager &manager) = 0;
    virtual void presetManagerDidChangeSelectedPreset(PresetManager &manager) = 0;
};

class VORTIQKELVANEAPP_EXPORT PresetManager : public plat::Observable,
                                              public plat::Coding,
                                              public std::enable_shared_from_this<PresetManager>
{
public:
    static const QString kClassName; // "PresetManager"
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();

    PresetManager(); // an empty manager
    ~PresetManager() override;

    static PresetManager &sharedManager();
    // The shared manager when it has been made; null otherwise.
    static PresetManager *existingSharedManager();
    // Tests: forget the shared manager (the next call makes it again).
    static void resetSharedManagerForTesting();

    std::vector<PresetPtr> presets() const;
    void addPreset(const PresetPtr &preset);
    void addPreset(const PresetPtr &preset, qsizetype index);
    void addBuiltInPresets();
    void movePreset(const PresetPtr &preset, qsizetype dropIndex);
    void removePreset(const PresetPtr &preset);
    PresetPtr selectedPreset() const { return m_selectedPreset; }
    void setSelectedPreset(const PresetPtr &preset);
    PresetPtr defaultPreset() const { return m_defaultPreset; }
    void setDefaultPreset(const PresetPtr &preset);
    std::shared_ptr<PresetManagerDelegate> delegate() const { return m_delegate; }
    void setDelegate(const std::shared_ptr<PresetManagerDelegate> &delegate) { m_delegate = delegate; }

    // Writes the presets file and waits; false (and the problem posted) on failure.
    bool savePresets(plat::ErrorPtr *error = nullptr);
    // Makes the archive and leaves the writing to the writer queue; false
    // (and the problem posted) when the archive cannot be made. A failed
    // write is posted and logged when it happens.
    bool savePresetsSoon();
    // Makes a save that is still coalescing, then waits until every save
    // handed to the writer is on disk (the application calls it as it quits).
    void finishSaving();
    // Waits until every save handed to the writer is on disk.
    static void waitForPendingWrites();
    // Tests: runs `block` on the writer after the saves handed to it so far
    // (nothing waits for it; the writer writes nothing until it returns).
    static void runOnWriterForTesting(std::function<void()> block);
    // Path of the presets file; null when the support folder cannot be made.
    static QString presetsFile();
    // Reads a presets file: the manager, or null with *error (no file, an
    // empty archive, a damaged or foreign file).
    static std::shared_ptr<PresetManager> managerFromFile(const QString &path, plat::ErrorPtr *error = nullptr);
    // How many saves were made (tests look at which events write); a save
    // left to the writer counts when it is handed over.
    int saveCount() const { return m_saveCount; }

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    const plat::PropertyTable *propertyTable() const override;

private:
    static std::shared_ptr<PresetManager> makeSharedManager();
    qsizetype indexOf(const PresetPtr &preset) const;
    void didChangePresets();
    void scheduleSave();
    // The archive of the presets as they are now; empty, with the problem
    // posted, when it cannot be made.
    plat::EncodedArchive archiveForSaving(const QString &path, plat::ErrorPtr *error);
    void watchName(const PresetPtr &preset);
    static void reportProblem(const QString &message, const plat::ErrorPtr &error, const QString &path);
    // Renames an unreadable presets file to "<path>.damaged-<time>" and
    // tells the user; false when the folder refuses it.
    static bool keepDamagedFileAside(const QString &path, const plat::ErrorPtr &error);
    // Logs a failed save and tells the user (any thread).
    static void reportSaveFailure(const plat::ErrorPtr &error, const QString &path);

    std::vector<PresetPtr> m_presets;
    PresetPtr m_selectedPreset;
    PresetPtr m_defaultPreset;
    std::shared_ptr<PresetManagerDelegate> m_delegate;
    std::vector<plat::ObservationToken> m_nameObservations;
    bool m_savePending = false;
    int m_saveCount = 0;
    // An unreadable presets file that could not be kept aside at launch:
    // every save first tries again, and writes nothing while it fails.
    QString m_unkeptDamagedFile;
};
