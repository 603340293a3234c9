// Every code the platform classes report in kPlatformErrorDomain stands in
// the one list, and no two mean different failures.
#include "Platform/Foundation/Bookmark.h"
#include "Platform/Foundation/PlatformErrorCodes.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLPixelBuffer.h"
#include "Platform/GL/GLPixelFormat.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/GL/ImageFilterContext.h"
#include "Platform/GL/GLYCbCrConverter.h"
#include "Platform/Media/AnimatedImageWriter.h"
#include "Platform/Media/AssetReader.h"
#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/ImageGenerator.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MovieAudioMixdown.h"
#include "Platform/Media/PdfPageImage.h"
#include "Platform/Media/Playback/ExportSession.h"
#include "Platform/Media/Playback/Player.h"
#include "Platform/Media/Playback/PlayerItem.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/PreviewFrameDecoder.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/Media/WaveformSampleReader.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

namespace codes = plat::PlatformErrorCode;

TEST(PlatformErrorCodesTest, EachClassCodeIsInTheListAndMeansOneThing)
{
    const struct
    {
        const char *name;
        qint64 classCode;
        qint64 listed;
    } table[] = {
        {"MediaTime::kBadMediaTimeError", plat::MediaTime::kBadMediaTimeError, codes::kBadMediaTime},
        {"Bookmark::kBadBookmarkData", plat::Bookmark::kBadBookmarkData, codes::kBadBookmarkData},
        {"Bookmark::kUnsupportedBookmarkVersion", plat::Bookmark::kUnsupportedBookmarkVersion,
         codes::kUnsupportedBookmarkVersion},
        {"Bookmark::kBookmarkNotResolved", plat::Bookmark::kBookmarkNotResolved, codes::kBookmarkNotResolved},
        {"PixelBuffer::kInvalidPixelBufferArgument", plat::PixelBuffer::kInvalidPixelBufferArgument,
         codes::kInvalidPixelBufferArgument},
        {"PixelBuffer::kPixelBufferAllocationFailed", plat::PixelBuffer::kPixelBufferAllocationFailed,
         codes::kPixelBufferAllocationFailed},
        {"PixelBuffer::kPixelBufferConversionFailed", plat::PixelBuffer::kPixelBufferConversionFailed,
         codes::kPixelBufferConversionFailed},
        {"FormatDescription::kInvalidFormatDescription", plat::FormatDescription::kInvalidFormatDescription,
         codes::kInvalidFormatDescription},
        {"SampleBuffer::kInvalidSampleBuffer", plat::SampleBuffer::kInvalidSampleBuffer, codes::kInvalidSampleBuffer},
        {"MediaAsset::kCannotOpenAsset", plat::MediaAsset::kCannotOpenAsset, codes::kCannotOpenAsset},
        {"PreviewFrameDecoder::kCannotOpenMovieError", plat::PreviewFrameDecoder::kCannotOpenMovieError,
         codes::kPreviewCannotOpenMovie},
        {"PreviewFrameDecoder::kNoVideoStreamError", plat::PreviewFrameDecoder::kNoVideoStreamError,
         codes::kPreviewNoVideoStream},
        {"PreviewFrameDecoder::kCannotDecodeFrameError", plat::PreviewFrameDecoder::kCannotDecodeFrameError,
         codes::kPreviewCannotDecodeFrame},
        {"WaveformSampleReader::kCannotOpenTrack", plat::WaveformSampleReader::kCannotOpenTrack,
         codes::kWaveformCannotOpenTrack},
        {"WaveformSampleReader::kCannotDecodeTrack", plat::WaveformSampleReader::kCannotDecodeTrack,
         codes::kWaveformCannotDecodeTrack},
        {"ImageGenerator::kCannotOpenMovie", plat::ImageGenerator::kCannotOpenMovie,
         codes::kImageGeneratorCannotOpenMovie},
        {"ImageGenerator::kNoFrame", plat::ImageGenerator::kNoFrame, codes::kImageGeneratorNoFrame},
        {"AnimatedImageWriter::kFileExists", plat::AnimatedImageWriter::kFileExists, codes::kAnimatedImageFileExists},
        {"AnimatedImageWriter::kCannotWrite", plat::AnimatedImageWriter::kCannotWrite,
         codes::kAnimatedImageCannotWrite},
        {"PdfPageImage::kCannotOpen", plat::PdfPageImage::kCannotOpen, codes::kPdfCannotOpen},
        {"PdfPageImage::kNoPage", plat::PdfPageImage::kNoPage, codes::kPdfNoPage},
        {"PdfPageImage::kCannotRender", plat::PdfPageImage::kCannotRender, codes::kPdfCannotRender},
        {"Composition::kCannotInsert", plat::Composition::kCannotInsert, codes::kCompositionCannotInsert},
        {"Composition::kNoFrame", plat::Composition::kNoFrame, codes::kCompositionNoFrame},
        {"Composition::kCannotScale", plat::Composition::kCannotScale, codes::kCompositionCannotScale},
        {"Composition::kInvalidSegments", plat::Composition::kInvalidSegments, codes::kCompositionInvalidSegments},
        {"AssetReader::kCannotOpen", plat::AssetReader::kCannotOpen, codes::kAssetReaderCannotOpen},
        {"AssetReader::kCannotDecode", plat::AssetReader::kCannotDecode, codes::kAssetReaderCannotDecode},
        {"AssetReader::kBadRange", plat::AssetReader::kBadRange, codes::kAssetReaderBadRange},
        {"AssetReader::kCannotRead", plat::AssetReader::kCannotRead, codes::kAssetReaderCannotRead},
        {"MovieAudioMixdown::kCancelled", plat::MovieAudioMixdown::kCancelled, codes::kMixdownCancelled},
        {"MovieAudioMixdown::kUnreadableMovie", plat::MovieAudioMixdown::kUnreadableMovie,
         codes::kMixdownUnreadableMovie},
        {"MovieAudioMixdown::kVideoNotCopied", plat::MovieAudioMixdown::kVideoNotCopied, codes::kMixdownVideoNotCopied},
        {"MovieAudioMixdown::kMixFailed", plat::MovieAudioMixdown::kMixFailed, codes::kMixdownFailed},
        {"Player::kNoSoundOutput", plat::Player::kNoSoundOutput, codes::kPlayerNoSoundOutput},
        {"PlayerItem::kInvalid", plat::PlayerItem::kInvalid, codes::kPlayerItemInvalid},
        {"ExportSession::kFailed", plat::ExportSession::kFailed, codes::kExportSessionFailed},
        {"ExportSession::kCancelled", plat::ExportSession::kCancelled, codes::kExportSessionCancelled},
        {"GLPixelFormat::kBadAttribute", plat::GLPixelFormat::kBadAttribute, codes::kGLBadAttribute},
        {"GLPixelFormat::kBadDisplay", plat::GLPixelFormat::kBadDisplay, codes::kGLBadDisplay},
        {"GLPixelFormat::kBadPixelFormat", plat::GLPixelFormat::kBadPixelFormat, codes::kGLBadPixelFormat},
        {"GLPixelFormat::kNoWindowSystem", plat::GLPixelFormat::kNoWindowSystem, codes::kGLPixelFormatNoWindowSystem},
        {"GLContext::kNoWindowSystem", plat::GLContext::kNoWindowSystem, codes::kGLContextNoWindowSystem},
        {"GLContext::kCreationFailed", plat::GLContext::kCreationFailed, codes::kGLContextCreationFailed},
        {"GLContext::kSharingFailed", plat::GLContext::kSharingFailed, codes::kGLContextSharingFailed},
        {"GLContext::kSurfaceFailed", plat::GLContext::kSurfaceFailed, codes::kGLContextSurfaceFailed},
        {"GLContext::kCurrentElsewhere", plat::GLContext::kCurrentElsewhere, codes::kGLContextCurrentElsewhere},
        {"GLContext::kMakeCurrentFailed", plat::GLContext::kMakeCurrentFailed, codes::kGLContextMakeCurrentFailed},
        {"GLContext::kMissingFunctions", plat::GLContext::kMissingFunctions, codes::kGLContextMissingFunctions},
        {"GLTextureTransfer::kUnsupportedPixelFormat", plat::GLTextureTransfer::kUnsupportedPixelFormat,
         codes::kGLUnsupportedPixelFormat},
        {"GLTextureTransfer::kBadLayout", plat::GLTextureTransfer::kBadLayout, codes::kGLBadLayout},
        {"GLTextureTransfer::kTransferFailed", plat::GLTextureTransfer::kTransferFailed, codes::kGLTransferFailed},
        {"GLYCbCrConverter::kShaderFailed", plat::GLYCbCrConverter::kShaderFailed, codes::kGLShaderFailed},
        {"GLYCbCrConverter::kConversionFailed", plat::GLYCbCrConverter::kConversionFailed, codes::kGLConversionFailed},
        {"GLPixelBuffer::kBadSize", plat::GLPixelBuffer::kBadSize, codes::kGLBadSize},
        {"GLPixelBuffer::kIncomplete", plat::GLPixelBuffer::kIncomplete, codes::kGLIncomplete},
        {"GLPixelBuffer::kCopyFailed", plat::GLPixelBuffer::kCopyFailed, codes::kGLCopyFailed},
        {"ImageFilterContext::kUnknownFilter", plat::ImageFilterContext::kUnknownFilter, codes::kGLUnknownFilter},
        {"ImageFilterContext::kFilterFailed", plat::ImageFilterContext::kFilterFailed, codes::kGLFilterFailed},
    };
    std::map<qint64, std::string> meanings;
    for (const auto &entry : table) {
        EXPECT_EQ(entry.classCode, entry.listed) << entry.name;
        const auto [at, added] = meanings.emplace(entry.classCode, entry.name);
        EXPECT_TRUE(added) << entry.name << " and " << at->second << " share the code " << entry.classCode;
    }
    const std::set<qint64> listed(std::begin(codes::kAll), std::end(codes::kAll));
    EXPECT_EQ(listed.size(), std::size(codes::kAll)) << "a listed code is given twice";
    EXPECT_EQ(listed.size(), std::size(table)) << "every listed code belongs to a class";
}

} // namespace
