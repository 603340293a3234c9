#pragma once
// Every error code of kPlatformErrorDomain, each once. Codes are grouped by
// area in blocks of ten or a hundred; a class that reports one names it
// through its own constant, defined from this list. Add new codes here
// first: the check below refuses a value given twice.
//
// Constants only; any thread.
#include <QtCore/QtGlobal>

#include <cstddef>

namespace plat::PlatformErrorCode {

// Media times and ranges (41xx).
inline constexpr qint64 kBadMediaTime = 4101;

// Bookmarks (42xx).
inline constexpr qint64 kBadBookmarkData = 4201;
inline constexpr qint64 kUnsupportedBookmarkVersion = 4202;
inline constexpr qint64 kBookmarkNotResolved = 4203;

// Pixel buffers, format descriptions, sample buffers, assets, preview frames (43xx).
inline constexpr qint64 kInvalidPixelBufferArgument = 4301;
inline constexpr qint64 kPixelBufferAllocationFailed = 4302;
inline constexpr qint64 kPixelBufferConversionFailed = 4303;
inline constexpr qint64 kInvalidFormatDescription = 4311;
inline constexpr qint64 kInvalidSampleBuffer = 4321;
inline constexpr qint64 kCannotOpenAsset = 4331;
inline constexpr qint64 kPreviewCannotOpenMovie = 4341; // not a file FFmpeg reads
inline constexpr qint64 kPreviewNoVideoStream = 4342; // no picture to decode
inline constexpr qint64 kPreviewCannotDecodeFrame = 4343; // the decoder gave no frame
inline constexpr qint64 kWaveformCannotOpenTrack = 4351; // no readable sound track
inline constexpr qint64 kWaveformCannotDecodeTrack = 4352; // reading or decoding stopped
inline constexpr qint64 kImageGeneratorCannotOpenMovie = 4361; // no decodable picture track
inline constexpr qint64 kImageGeneratorNoFrame = 4362; // no frame for a time
inline constexpr qint64 kAnimatedImageFileExists = 4371; // something is at the output path already
inline constexpr qint64 kAnimatedImageCannotWrite = 4372; // the file cannot be made, encoded or moved in place
inline constexpr qint64 kPdfCannotOpen = 4381; // not a PDF Qt PDF reads (missing, damaged, locked)
inline constexpr qint64 kPdfNoPage = 4382; // a document without a page 0 or with an empty page
inline constexpr qint64 kPdfCannotRender = 4383; // the page gave no picture
inline constexpr qint64 kCompositionCannotInsert = 4391; // a range outside its track, or of the wrong kind
inline constexpr qint64 kCompositionNoFrame = 4392; // no video segment at a time
inline constexpr qint64 kCompositionCannotScale = 4393; // a range or duration not finite and positive
inline constexpr qint64 kCompositionInvalidSegments = 4394; // a segment list that breaks the timing rules
inline constexpr qint64 kAssetReaderCannotOpen = 4401; // not a file FFmpeg reads, or no such track
inline constexpr qint64 kAssetReaderCannotDecode = 4402; // no decoder, or decoding or converting failed
inline constexpr qint64 kAssetReaderBadRange = 4403; // a range that is not finite and of some duration
inline constexpr qint64 kAssetReaderCannotRead = 4404; // reading the file failed part way
inline constexpr qint64 kPlayerNoSoundOutput = 4411; // the sound output could not be opened or started
inline constexpr qint64 kPlayerItemInvalid = 4412; // an item without a composition, or with broken timing
inline constexpr qint64 kExportSessionFailed = 4421; // reading, encoding or writing an export failed
inline constexpr qint64 kExportSessionCancelled = 4422; // the export was cancelled
inline constexpr qint64 kMixdownCancelled = 4431; // a movie's sound mixdown was cancelled
inline constexpr qint64 kMixdownUnreadableMovie = 4432; // the movie to mix cannot be read
inline constexpr qint64 kMixdownVideoNotCopied = 4433; // the movie's pictures could not be copied
inline constexpr qint64 kMixdownFailed = 4434; // decoding, mixing or writing the sound failed

// OpenGL (46xx): pixel formats, contexts, texture transfers, YCbCr
// conversion, pixel-buffer read-back.
inline constexpr qint64 kGLBadAttribute = 4601;
inline constexpr qint64 kGLBadDisplay = 4602;
inline constexpr qint64 kGLBadPixelFormat = 4603;
inline constexpr qint64 kGLPixelFormatNoWindowSystem = 4604;
inline constexpr qint64 kGLContextNoWindowSystem = 4610;
inline constexpr qint64 kGLContextCreationFailed = 4611;
inline constexpr qint64 kGLContextSharingFailed = 4612;
inline constexpr qint64 kGLContextSurfaceFailed = 4613;
inline constexpr qint64 kGLContextCurrentElsewhere = 4614;
inline constexpr qint64 kGLContextMakeCurrentFailed = 4615;
inline constexpr qint64 kGLContextMissingFunctions = 4616;
inline constexpr qint64 kGLUnsupportedPixelFormat = 4620;
inline constexpr qint64 kGLBadLayout = 4621;
inline constexpr qint64 kGLTransferFailed = 4622;
inline constexpr qint64 kGLShaderFailed = 4630;
inline constexpr qint64 kGLConversionFailed = 4631;
inline constexpr qint64 kGLBadSize = 4640;
inline constexpr qint64 kGLIncomplete = 4641;
inline constexpr qint64 kGLCopyFailed = 4642;
inline constexpr qint64 kGLUnknownFilter = 4650; // an image filter name no filter has
inline constexpr qint64 kGLFilterFailed = 4651; // an image filter's program or framebuffer could not be made

// The whole list, for the check below and for tests.
inline constexpr qint64 kAll[] = {
    kBadMediaTime,
    kBadBookmarkData,
    kUnsupportedBookmarkVersion,
    kBookmarkNotResolved,
    kInvalidPixelBufferArgument,
    kPixelBufferAllocationFailed,
    kPixelBufferConversionFailed,
    kInvalidFormatDescription,
    kInvalidSampleBuffer,
    kCannotOpenAsset,
    kPreviewCannotOpenMovie,
    kPreviewNoVideoStream,
    kPreviewCannotDecodeFrame,
    kWaveformCannotOpenTrack,
    kWaveformCannotDecodeTrack,
    kImageGeneratorCannotOpenMovie,
    kImageGeneratorNoFrame,
    kAnimatedImageFileExists,
    kAnimatedImageCannotWrite,
    kPdfCannotOpen,
    kPdfNoPage,
    kPdfCannotRender,
    kCompositionCannotInsert,
    kCompositionNoFrame,
    kCompositionCannotScale,
    kCompositionInvalidSegments,
    kAssetReaderCannotOpen,
    kAssetReaderCannotDecode,
    kAssetReaderBadRange,
    kAssetReaderCannotRead,
    kPlayerNoSoundOutput,
    kPlayerItemInvalid,
    kExportSessionFailed,
    kExportSessionCancelled,
    kMixdownCancelled,
    kMixdownUnreadableMovie,
    kMixdownVideoNotCopied,
    kMixdownFailed,
    kGLBadAttribute,
    kGLBadDisplay,
    kGLBadPixelFormat,
    kGLPixelFormatNoWindowSystem,
    kGLContextNoWindowSystem,
    kGLContextCreationFailed,
    kGLContextSharingFailed,
    kGLContextSurfaceFailed,
    kGLContextCurrentElsewhere,
    kGLContextMakeCurrentFailed,
    kGLContextMissingFunctions,
    kGLUnsupportedPixelFormat,
    kGLBadLayout,
    kGLTransferFailed,
    kGLShaderFailed,
    kGLConversionFailed,
    kGLBadSize,
    kGLIncomplete,
    kGLCopyFailed,
    kGLUnknownFilter,
    kGLFilterFailed,
};

constexpr bool eachCodeOnce()
{
    constexpr std::size_t count = sizeof(kAll) / sizeof(kAll[0]);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            if (kAll[i] == kAll[j])
                return false;
        }
    }
    return true;
}
static_assert(eachCodeOnce(), "an error code of kPlatformErrorDomain is given twice");

} // namespace plat::PlatformErrorCode
