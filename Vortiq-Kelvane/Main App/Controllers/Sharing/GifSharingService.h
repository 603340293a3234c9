#pragma once
// The application's "Animated GIF" sharing service (and, through
// PNGSharingService, "Animated PNG"): turns the one movie it is given into
// an endlessly looping animated image beside it (Clip.mov gives Clip.gif,
// then Clip-2.gif, Clip-3.gif, …), with a progress sheet that can cancel, and
// shows the new file selected in the file manager.
//
// The delegate hears willShare when the encode starts, then didShare (after
// the reveal and the sheet's close) or didFail with the encoder's error (then
// the sheet closes). A refused share (two or more items, or an item that is
// not a file address) fails at once with a message of its own and shows no
// sheet. A cancelled share tells the delegate nothing, removes the partly
// written file and reveals nothing.
//
// Threads: the main thread; the encoder reports there.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Desktop/SharingService.h"

#include <QtCore/QUrl>

#include <memory>
#include <vector>

class AnimatedGIFAndPNGEncoder;
class GifCreationSheetController;

class VORTIQKELVANEAPP_EXPORT GifSharingService : public plat::SharingService
{
public:
    GifSharingService();
    ~GifSharingService() override;

    QString title() const override;
    QImage image() const override;
    QImage alternateImage() const override { return image(); }
    // True when every item is a URL (also for none).
    bool canPerformWithItems(const QVariantList &items) const override;
    void performWithItems(const QVariantList &items) override;

    virtual std::shared_ptr<AnimatedGIFAndPNGEncoder> createAnimatedEncoder() const;
    virtual bool outputIsGIF() const { return true; }
    // The first free "<movie without extension>.<gif|png>", else
    // "<…>-N.<ext>" from N = 2.
    static QUrl animatedFileURLforRecordingURL(const QUrl &recording, bool useGIF);

    // The sheet of the share in progress (null when none runs).
    std::shared_ptr<GifCreationSheetController> currentSheet() const { return m_sheet.lock(); }

protected:
    // For subclasses: a service of another title.
    explicit GifSharingService(const QString &title);

private:
    // One running share: its encoder, sheet and output file.
    struct RunningShare;
    // Releases the share on a later turn of the main queue (never inside one
    // of its encoder's own calls).
    void forgetShare(const std::shared_ptr<RunningShare> &share);

    std::weak_ptr<GifCreationSheetController> m_sheet;
    std::vector<std::shared_ptr<RunningShare>> m_running; // main thread
};

class VORTIQKELVANEAPP_EXPORT PNGSharingService : public GifSharingService
{
public:
    PNGSharingService();
    QString title() const override;
    std::shared_ptr<AnimatedGIFAndPNGEncoder> createAnimatedEncoder() const override;
    bool outputIsGIF() const override { return false; }
};
