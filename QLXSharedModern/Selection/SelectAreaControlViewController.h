#pragma once
// The state of the area-selection control panel and its talk with the
// overlay window: the selection's size (with whole-number width and height
// for the fields), the size presets, the texts of each selection mode, the
// no-selection warning, the keys typed into the size fields and the
// magnifier's timer.
//
// Every change of the size (through selectedSize, width or height) reaches
// the delegate's selectedSizeChanged while the panel is shown (between
// viewWillAppear and viewDidDisappear).
//
// Threads: main thread only; the magnifier's timer ticks on a global queue
// and hands every refresh to the main thread. selectedSize is guarded by
// the controller's mutex (a leaf lock).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Selection/SelectAreaControlView.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

#include <cstdint>
#include <memory>
#include <mutex>

class QLXDispatchTimer;

class QLXSHAREDMODERN_EXPORT SelectAreaControlViewDelegate
{
public:
    virtual ~SelectAreaControlViewDelegate();
    virtual void selectedSizeChanged(QSizeF size) = 0;
    // 0 full screen, 1 1920x1080, 2 1280x720, 3 960x540.
    virtual void sizePresetSelected(unsigned preset) = 0;
};

class QLXSHAREDMODERN_EXPORT SelectAreaControlViewController : public QObject
{
public:
    static const QString kZoomedInViewTimerName; // "com.quillobrantex.vortiq.selectarea.zoomedinview"
    static constexpr std::int32_t kMinWidth = 1;
    static constexpr std::int32_t kMaxWidth = 10000;
    static constexpr std::int32_t kMinHeight = 1;
    static constexpr std::int32_t kMaxHeight = 10000;
    enum SizePreset : unsigned {
        FullScreen = 0,
        Preset1920x1080 = 1,
        Preset1280x720 = 2,
        Preset960x540 = 3,
        Custom = 4
    };

    explicit SelectAreaControlViewController(QWidget *parent = nullptr);
    ~SelectAreaControlViewController() override;

    SelectAreaControlView *selectAreaControlView() const { return m_view.data(); }
    // Held as a plain pointer: the owner clears it before it goes.
    void setDelegate(SelectAreaControlViewDelegate *delegate) { m_delegate = delegate; }

    QSizeF selectedSize() const;
    void setSelectedSize(QSizeF size);
    std::int32_t width() const;
    void setWidth(std::int32_t width);
    std::int32_t height() const;
    void setHeight(std::int32_t height);
    bool noSelection() const;

    // Five maps of "value" (unsigned) and "name" (text).
    QVariantList sizePresets() const;
    unsigned selectedSizePreset() const;
    void setSelectedSizePreset(unsigned preset);

    bool canEditWidthAndHeight() const { return m_canEditWidthAndHeight; }
    void setCanEditWidthAndHeight(bool can);
    bool showZoomedInView() const { return m_showZoomedInView; }
    void setShowZoomedInView(bool show);
    bool hasZoomedInViewTimer() const { return m_zoomedInViewTimer != nullptr; }

    // 0 screen, 1 window, anything else area.
    void updateUIForSelectionMode(std::uint64_t mode);
    void setupKeyViewLoop();
    void highlightNoSelectionWarning();
    // A proposed width or height (text, in the user's locale) becomes a
    // whole number within the limits, or the current value.
    bool validateWidth(QVariant *value) const;
    bool validateHeight(QVariant *value) const;
    void pressedEnterInTextField();

    void viewWillAppear();
    void viewDidDisappear();

    // The size of the screen that shows the panel (the screen under its
    // window's centre, else the primary one).
    QSizeF panelScreenSize() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool validate(QVariant *value, std::int32_t current, std::int32_t minimum, std::int32_t maximum);
    void sizeDidChange();
    void refreshFields();
    void startZoomedInViewTimer();
    void cleanUpZoomedInViewTimer();

    QPointer<SelectAreaControlView> m_view;
    bool m_ownsView = false;
    SelectAreaControlViewDelegate *m_delegate = nullptr;
    mutable std::mutex m_sizeMutex; // guards m_selectedSize
    QSizeF m_selectedSize;
    bool m_canEditWidthAndHeight = false;
    bool m_showZoomedInView = false;
    bool m_observing = false;
    bool m_refreshingFields = false;
    std::shared_ptr<QLXDispatchTimer> m_zoomedInViewTimer;
};
