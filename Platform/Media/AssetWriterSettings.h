#pragma once
// Keys and values of the output settings that writer inputs are made with
// (QVariantMap). Video settings name a codec, a size, a scaling mode, colour
// tags and compression properties; audio settings name a format, a sample
// rate, a channel count or layout, and a bit rate or the PCM sample layout.
// An empty map asks for pass-through (audio only: samples are stored as they
// arrive, as PCM).
//
// Constants only; any thread.
#include "PlatformMediaExport.h"

#include <QtCore/QString>

#include <cstdint>

namespace plat {

// Container file types.
PLAT_MEDIA_EXPORT extern const QString kFileTypeQuickTimeMovie; // "com.quillobrantex.quicktime-movie" (.mov)
PLAT_MEDIA_EXPORT extern const QString kFileTypeMPEG4; // "public.mpeg-4" (.mp4)
// The MPEG-4 video type of the export session's M4V presets (.m4v).
PLAT_MEDIA_EXPORT extern const QString kFileTypeAppleM4V; // "com.quillobrantex.m4v-video"

// --- Video ---------------------------------------------------------------
PLAT_MEDIA_EXPORT extern const QString kVideoCodecKey; // QString, one of the codecs below
PLAT_MEDIA_EXPORT extern const QString kVideoWidthKey; // int
PLAT_MEDIA_EXPORT extern const QString kVideoHeightKey; // int
PLAT_MEDIA_EXPORT extern const QString kVideoScalingModeKey; // QString, one of the modes below
PLAT_MEDIA_EXPORT extern const QString kVideoColorPropertiesKey; // QVariantMap of the three keys below
PLAT_MEDIA_EXPORT extern const QString kVideoCompressionPropertiesKey; // QVariantMap of the keys below

PLAT_MEDIA_EXPORT extern const QString kVideoCodecH264; // "avc1"
PLAT_MEDIA_EXPORT extern const QString kVideoCodecHEVC; // "hvc1"
PLAT_MEDIA_EXPORT extern const QString kVideoCodecJPEG; // "jpeg"
PLAT_MEDIA_EXPORT extern const QString kVideoCodecProRes422; // "apcn"
PLAT_MEDIA_EXPORT extern const QString kVideoCodecProRes4444; // "ap4h"

// Fit: shrink (never enlarge) keeping the aspect, centred; Resize: stretch to
// the output size; ResizeAspect: fit inside with black bars; ResizeAspectFill:
// fill the output, cropping the overflow.
PLAT_MEDIA_EXPORT extern const QString kVideoScalingModeFit;
PLAT_MEDIA_EXPORT extern const QString kVideoScalingModeResize;
PLAT_MEDIA_EXPORT extern const QString kVideoScalingModeResizeAspect;
PLAT_MEDIA_EXPORT extern const QString kVideoScalingModeResizeAspectFill;

PLAT_MEDIA_EXPORT extern const QString kVideoColorPrimariesKey;
PLAT_MEDIA_EXPORT extern const QString kVideoTransferFunctionKey;
PLAT_MEDIA_EXPORT extern const QString kVideoYCbCrMatrixKey;
PLAT_MEDIA_EXPORT extern const QString kVideoColor_ITU_R_709_2; // the value of all three
// Further values of the three keys, as movies read back carry them.
PLAT_MEDIA_EXPORT extern const QString kVideoColorPrimaries_SMPTE_C; // "SMPTE_C" (SMPTE 170M / 240M)
PLAT_MEDIA_EXPORT extern const QString kVideoColorPrimaries_EBU_3213; // "EBU_3213" (BT.470 B/G, PAL)
PLAT_MEDIA_EXPORT extern const QString kVideoColorPrimaries_ITU_R_2020; // "ITU_R_2020"
PLAT_MEDIA_EXPORT extern const QString kVideoColorPrimaries_DCI_P3; // "DCI_P3"
PLAT_MEDIA_EXPORT extern const QString kVideoColorPrimaries_P3_D65; // "P3_D65"
PLAT_MEDIA_EXPORT extern const QString kVideoTransferFunction_SMPTE_240M_1995; // "SMPTE_240M_1995"
PLAT_MEDIA_EXPORT extern const QString kVideoTransferFunction_ITU_R_2020; // "ITU_R_2020"
PLAT_MEDIA_EXPORT extern const QString kVideoTransferFunction_SMPTE_ST_2084_PQ; // "SMPTE_ST_2084_PQ"
PLAT_MEDIA_EXPORT extern const QString kVideoTransferFunction_ITU_R_2100_HLG; // "ITU_R_2100_HLG"
PLAT_MEDIA_EXPORT extern const QString kVideoTransferFunction_Linear; // "Linear"
PLAT_MEDIA_EXPORT extern const QString kVideoTransferFunction_sRGB; // "IEC_sRGB"
PLAT_MEDIA_EXPORT extern const QString kVideoYCbCrMatrix_ITU_R_601_4; // "ITU_R_601_4"
PLAT_MEDIA_EXPORT extern const QString kVideoYCbCrMatrix_SMPTE_240M_1995; // "SMPTE_240M_1995"
PLAT_MEDIA_EXPORT extern const QString kVideoYCbCrMatrix_ITU_R_2020; // "ITU_R_2020"

PLAT_MEDIA_EXPORT extern const QString kVideoAverageBitRateKey; // int, bits per second
PLAT_MEDIA_EXPORT extern const QString kVideoQualityKey; // double 0 ... 1 (JPEG)
PLAT_MEDIA_EXPORT extern const QString kVideoProfileLevelKey; // QString, one of the profiles below
PLAT_MEDIA_EXPORT extern const QString kVideoExpectedSourceFrameRateKey; // double, frames per second
PLAT_MEDIA_EXPORT extern const QString kVideoCleanApertureKey; // QVariantMap of the four keys below
PLAT_MEDIA_EXPORT extern const QString kVideoCleanApertureWidthKey;
PLAT_MEDIA_EXPORT extern const QString kVideoCleanApertureHeightKey;
PLAT_MEDIA_EXPORT extern const QString kVideoCleanApertureHorizontalOffsetKey;
PLAT_MEDIA_EXPORT extern const QString kVideoCleanApertureVerticalOffsetKey;

PLAT_MEDIA_EXPORT extern const QString kVideoProfileLevelH264HighAutoLevel; // "H264_High_AutoLevel"
PLAT_MEDIA_EXPORT extern const QString kVideoProfileLevelHEVCMainAutoLevel; // "HEVC_Main_AutoLevel"
PLAT_MEDIA_EXPORT extern const QString kVideoProfileLevelHEVCMain10AutoLevel; // "HEVC_Main10_AutoLevel"

// --- Audio ---------------------------------------------------------------
PLAT_MEDIA_EXPORT extern const QString kAudioFormatIDKey; // uint32 four-character code below
PLAT_MEDIA_EXPORT extern const QString kAudioSampleRateKey; // double
PLAT_MEDIA_EXPORT extern const QString kAudioNumberOfChannelsKey; // int
PLAT_MEDIA_EXPORT extern const QString kAudioChannelLayoutKey; // QByteArray of a plat::audio::ChannelLayout
PLAT_MEDIA_EXPORT extern const QString kAudioEncoderBitRateKey; // int, bits per second
PLAT_MEDIA_EXPORT extern const QString kAudioLinearPCMBitDepthKey; // int 16, 24 or 32
PLAT_MEDIA_EXPORT extern const QString kAudioLinearPCMIsFloatKey; // bool
PLAT_MEDIA_EXPORT extern const QString kAudioLinearPCMIsBigEndianKey; // bool
PLAT_MEDIA_EXPORT extern const QString kAudioLinearPCMIsNonInterleavedKey; // bool

inline constexpr std::uint32_t kAudioFormatIDLinearPCM = 0x6c70636d; // 'lpcm'
inline constexpr std::uint32_t kAudioFormatIDMPEG4AAC = 0x61616320; // 'aac '
inline constexpr std::uint32_t kAudioFormatIDAppleLossless = 0x616c6163; // 'alac'

} // namespace plat
