// The advanced Output tab on a real X server: lists that follow the
// preset's container, format and layout, the two rate notes, the file-name
// pop-over, and edits going into the preset.
#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/AdvancedOutputViewController.h"
#include "Presets/Views/PresetViewServices.h"

#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"

#include "Platform/Media/AssetWriterSettings.h"

#include "tests/support/VkTest.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

namespace {

class OutputTab : public ::testing::Test
{
protected:
    void TearDown() override { PresetViewShell::shared() = PresetViewShell {}; }
    std::shared_ptr<AdvancedOutputViewController> shownTab(const PresetPtr &preset)
    {
        auto tab = std::make_shared<AdvancedOutputViewController>();
        tab->setRepresentedObject(QVariant::fromValue(preset));
        tab->view()->resize(640, 720);
        tab->view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tab->view()));
        vktest::spinEventLoop(50);
        return tab;
    }
    static QStringList itemTexts(const QComboBox *popup)
    {
        QStringList texts;
        for (int i = 0; i < popup->count(); ++i)
            texts << popup->itemText(i);
        return texts;
    }
    static void clickOn(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
};

TEST_F(OutputTab, TheContainerNarrowsCodecsAndSoundFormatsWhileShown)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Output"));
    preset->setOutputFileContainer(plat::kFileTypeQuickTimeMovie);
    auto tab = shownTab(preset);
    const auto &c = tab->controls();
    EXPECT_TRUE(c.outputContainerQuicktime->isChecked());
    EXPECT_TRUE(itemTexts(c.selectVideoCodecPopup).contains(QStringLiteral("Apple ProRes 422")));
    const int quickTimeFormats = c.selectAudioFormatPopup->count();
    EXPECT_GT(quickTimeFormats, 1);

    int announced = 0;
    auto token = tab->observe(QStringLiteral("videoCodecsForCurrentPreset"), plat::ObservingOption::New,
                              [&](const plat::KeyValueChange &) { ++announced; });
    clickOn(c.outputContainerMPEG4);
    EXPECT_TRUE(preset->outputContainerIsMPEG4());
    ASSERT_TRUE(vktest::waitUntil([&] { return announced > 0; }));
    QStringList expected {QStringLiteral("Automatic"), QStringLiteral("H.264"), QStringLiteral("JPEG")};
    QStringList codecs = itemTexts(c.selectVideoCodecPopup);
    codecs.removeAll(QStringLiteral("HEVC"));
    EXPECT_EQ(codecs, expected);
    EXPECT_EQ(c.selectAudioFormatPopup->count(), 1);
    ASSERT_TRUE(preset->outputAudioEncodingFormat());
    EXPECT_EQ(preset->outputAudioEncodingFormat()->formatID(), plat::kAudioFormatIDMPEG4AAC);

    // A codec chosen in the pop-up goes into the preset.
    const int jpeg = c.selectVideoCodecPopup->findText(QStringLiteral("JPEG"));
    c.selectVideoCodecPopup->setCurrentIndex(jpeg);
    emit c.selectVideoCodecPopup->activated(jpeg);
    EXPECT_EQ(preset->outputVideoCodec(), plat::kVideoCodecJPEG);
    // And the model's change shows in the control.
    preset->setOutputVideoCodec(plat::kVideoCodecH264);
    EXPECT_EQ(c.selectVideoCodecPopup->currentText(), QStringLiteral("H.264"));
}

TEST_F(OutputTab, BitRatesFollowTheFormatAndTheChannelLayout)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Rates"));
    preset->setOutputFileContainer(plat::kFileTypeQuickTimeMovie);
    preset->setOutputAudioEncodingFormat(QLXAudioFormat::formatWithID(plat::kAudioFormatIDMPEG4AAC));
    auto tab = shownTab(preset);
    const auto &c = tab->controls();

    // Stereo, then six channels: the lowest AAC rate rises.
    const auto layouts = preset->availableOutputAudioChannelLayouts();
    std::shared_ptr<QLXAudioChannelLayout> stereo, six;
    for (const auto &layout : layouts) {
        if (layout->channels() == 2 && !stereo)
            stereo = layout;
        if (layout->channels() == 6 && !six)
            six = layout;
    }
    ASSERT_TRUE(stereo && six);
    preset->setOutputAudioChannelLayout(stereo);
    ASSERT_TRUE(vktest::waitUntil([&] { return c.selectAudioBitratePopup->count() > 0; }));
    EXPECT_EQ(c.selectAudioBitratePopup->itemData(0).toLongLong(), 128000);
    const int sixAt = [&] {
        for (int i = 0; i < int(layouts.size()); ++i)
            if (layouts[std::size_t(i)] == six)
                return i;
        return -1;
    }();
    // The pop-up names the layouts.
    ASSERT_EQ(c.selectAudioFormatChannelsPopup->count(), int(layouts.size()));
    for (int i = 0; i < int(layouts.size()); ++i) {
        EXPECT_FALSE(layouts[std::size_t(i)]->layoutTagName().isEmpty());
        EXPECT_EQ(c.selectAudioFormatChannelsPopup->itemText(i).toStdString(),
                  layouts[std::size_t(i)]->layoutTagName().toStdString());
    }
    c.selectAudioFormatChannelsPopup->setCurrentIndex(sixAt);
    emit c.selectAudioFormatChannelsPopup->activated(sixAt);
    EXPECT_EQ(preset->outputAudioChannelLayout()->channels(), 6u);
    EXPECT_TRUE(vktest::waitUntil([&] { return c.selectAudioBitratePopup->itemData(0).toLongLong() == 192000; }));
    EXPECT_EQ(tab->audioFormatBitRates().front(), 192000);

    // A format other than AAC offers the single rate 0.
    int other = -1;
    for (int i = 0; i < c.selectAudioFormatPopup->count(); ++i)
        if (!c.selectAudioFormatPopup->itemText(i).contains(QStringLiteral("AAC")))
            other = i;
    ASSERT_GE(other, 0);
    c.selectAudioFormatPopup->setCurrentIndex(other);
    emit c.selectAudioFormatPopup->activated(other);
    EXPECT_NE(preset->outputAudioEncodingFormat()->formatID(), plat::kAudioFormatIDMPEG4AAC);
    EXPECT_TRUE(vktest::waitUntil([&] { return c.selectAudioBitratePopup->count() == 1; }));
    EXPECT_EQ(c.selectAudioBitratePopup->itemData(0).toLongLong(), 0);

    // No preset: the three sound lists are empty.
    tab->setRepresentedObject({});
    EXPECT_TRUE(tab->audioFormatTypes().isEmpty());
    EXPECT_TRUE(tab->audioFormatBitRates().isEmpty());
    EXPECT_TRUE(tab->audioFormatSampleRates().isEmpty());
    EXPECT_EQ(c.selectAudioFormatPopup->count(), 0);
}

TEST_F(OutputTab, ACustomOutputRateShowsBothNotesUntilSameAsInput)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Notes"));
    preset->setSelectedOutputVideoFrameRate(-2.0f);
    auto tab = shownTab(preset);
    const auto &c = tab->controls();
    const auto opacity = [](QWidget *w) {
        return qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect())->opacity();
    };
    EXPECT_EQ(opacity(c.videoFrameRateDescriptionLabel), 0.0);
    EXPECT_EQ(opacity(c.noAudioWarningLabel), 0.0);
    EXPECT_FALSE(c.customVideoFrameRateTextField->isEnabled());

    // "Custom..." with a rate of its own.
    const int custom = c.selectVideoFrameRatePopup->findData(-1);
    ASSERT_GE(custom, 0);
    c.selectVideoFrameRatePopup->setCurrentIndex(custom);
    emit c.selectVideoFrameRatePopup->activated(custom);
    EXPECT_FLOAT_EQ(preset->selectedOutputVideoFrameRate(), -1.0f);
    EXPECT_TRUE(c.customVideoFrameRateTextField->isEnabled());
    c.customVideoFrameRateTextField->setFocus();
    c.customVideoFrameRateTextField->selectAll();
    QTest::keyClicks(c.customVideoFrameRateTextField, QStringLiteral("7"));
    QTest::keyClick(c.customVideoFrameRateTextField, Qt::Key_Return);
    EXPECT_EQ(preset->customOutputVideoFrameRate(), 7);
    ASSERT_TRUE(preset->outputFrameRateIsDifferentToCaptureFrameRate());
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return opacity(c.videoFrameRateDescriptionLabel) == 1.0 && opacity(c.noAudioWarningLabel) == 1.0; }));
    EXPECT_EQ(c.videoFrameRateDescriptionLabel->text(), preset->outputVideoFrameRateDescription());

    // Back to "Same as input": both notes go.
    const int same = c.selectVideoFrameRatePopup->findData(-2);
    c.selectVideoFrameRatePopup->setCurrentIndex(same);
    emit c.selectVideoFrameRatePopup->activated(same);
    EXPECT_TRUE(vktest::waitUntil([&] {
        return opacity(c.videoFrameRateDescriptionLabel) == 0.0 && opacity(c.noAudioWarningLabel) == 0.0
               && c.noAudioWarningLabel->height() == 0;
    }));
}

TEST_F(OutputTab, TheFileNameButtonTogglesItsPopOver)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Name"));
    auto tab = shownTab(preset);
    const auto &c = tab->controls();
    EXPECT_EQ(c.outputFileNamePathLabel->text(), preset->exampleOutputFileName());
    QTest::mouseClick(c.configureOutputFileNameButton, Qt::LeftButton);
    const auto popover = tab->outputFileNameViewController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->representedObject().value<PresetPtr>(), preset);
    ASSERT_TRUE(popover->presentationWindow());
    EXPECT_TRUE(vktest::waitUntil([&] { return popover->presentationWindow()->isVisible(); }));
    tab->configureOutputFileName(c.configureOutputFileNameButton);
    EXPECT_FALSE(popover->presentingViewController()) << "a second press closes it";
    tab->configureOutputFileName(nullptr);
    EXPECT_NE(tab->outputFileNameViewController(), popover) << "each opening makes a fresh editor";
}

} // namespace
