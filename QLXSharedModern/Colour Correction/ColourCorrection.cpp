#include "QLXSharedModern/Colour Correction/ColourCorrection.h"

#include "QLXSharedModern/Categories/ArrayBlockAdditions.h"
#include "QLXSharedModern/Colour Correction/ColourProfileResources.h"
#include "QLXSharedModern/Colour Correction/LittleCMSContext.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ObjectDeallocation/DeallocationLogging.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtGui/QImage>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Input channels a table can be sampled for: 32^4 entries is the most.
constexpr int kMaximumInputChannels = 4;
// Entries of the Rec. 709 transfer table handed to Qt.
constexpr int kRec709TransferTableSize = 1024;
// Width the bundled profiles' names are brought to in the check's log.
constexpr int kCheckLogNameWidth = 25;

// Guards s_currentCorrectionTargets.
std::mutex s_targetsMutex;
QSet<QString> s_currentCorrectionTargets;

std::once_flag s_classInitialised;
// Set while this thread runs the one-time set-up, which itself uses the class.
thread_local bool t_initialising = false;

// Everything a transform needs kept together: the context owns the profiles
// and the transform, which go before it.
struct OpenTransform
{
    LittleCMSContext context;
    LittleCMSContext::Profile source;
    LittleCMSContext::Profile destination;
    LittleCMSContext::Transform transform;
    int inputChannels = 0;
    int outputChannels = 0;
};

std::unique_ptr<OpenTransform> openTransform(const ColourProfilePtr &source, const ColourProfilePtr &destination,
                                             bool blackPointCompensation, QStringList *messages)
{
    auto open = std::make_unique<OpenTransform>();
    if (source)
        open->source = open->context.openProfile(source->iccData());
    if (destination)
        open->destination = open->context.openProfile(destination->iccData());
    if (open->source && open->destination) {
        const cmsUInt32Number intent = blackPointCompensation ? INTENT_RELATIVE_COLORIMETRIC : INTENT_PERCEPTUAL;
        cmsUInt32Number flags = cmsFLAGS_HIGHRESPRECALC;
        if (blackPointCompensation)
            flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
        const cmsUInt32Number inputFormat = cmsFormatterForColorspaceOfProfile(open->source.get(), 2, FALSE);
        const cmsUInt32Number outputFormat = cmsFormatterForColorspaceOfProfile(open->destination.get(), 2, FALSE);
        if (inputFormat != 0 && outputFormat != 0)
            open->transform.reset(cmsCreateTransformTHR(open->context.handle(), open->source.get(), inputFormat,
                                                        open->destination.get(), outputFormat, intent, flags));
        open->inputChannels = int(T_CHANNELS(inputFormat));
        open->outputChannels = int(T_CHANNELS(outputFormat));
    }
    if (messages)
        *messages = open->context.takeMessages();
    if (!open->transform)
        return nullptr;
    return open;
}

// The grid value of index i of n points: 0 ... 65535 evenly.
std::uint16_t gridValue(int index, int gridPoints)
{
    return std::uint16_t(std::lround(double(index) * 65535.0 / double(gridPoints - 1)));
}

// Samples the transform on the grid; the first input channel varies slowest.
QByteArray sampleGrid(const OpenTransform &open, int gridPoints)
{
    std::size_t entries = 1;
    for (int channel = 0; channel < open.inputChannels; ++channel)
        entries *= std::size_t(gridPoints);
    std::vector<std::uint16_t> input(entries * std::size_t(open.inputChannels));
    for (std::size_t entry = 0; entry < entries; ++entry) {
        std::size_t rest = entry;
        for (int channel = open.inputChannels - 1; channel >= 0; --channel) {
            input[entry * std::size_t(open.inputChannels) + std::size_t(channel)] = gridValue(
                int(rest % std::size_t(gridPoints)), gridPoints);
            rest /= std::size_t(gridPoints);
        }
    }
    QByteArray table(qsizetype(entries * std::size_t(open.outputChannels) * sizeof(std::uint16_t)), '\0');
    cmsDoTransform(open.transform.get(), input.data(), table.data(), cmsUInt32Number(entries));
    return table;
}

// Half an 8-bit level in 16-bit units: a value that far from its input
// still rounds to within one level of it.
constexpr int kUnchangedTolerance = 65535 / 255 / 2;

// Whether the transform gives every colour back within the tolerance: the
// grid's entries (the table already sampled) and every 8-bit level of the
// seven ramps from black to the primaries, the secondaries and white.
bool givesEveryColourBack(const OpenTransform &open, const QByteArray &table, int gridPoints)
{
    if (open.inputChannels != 3 || open.outputChannels != 3)
        return false;
    const auto *entries = reinterpret_cast<const std::uint16_t *>(table.constData());
    const std::size_t n = std::size_t(gridPoints);
    for (std::size_t entry = 0; entry < n * n * n; ++entry) {
        const std::size_t index[3] = {entry / (n * n), entry / n % n, entry % n};
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(int(entries[entry * 3 + std::size_t(channel)])
                         - int(gridValue(int(index[channel]), gridPoints)))
                > kUnchangedTolerance)
                return false;
    }
    constexpr int kRamps = 7;
    constexpr int kLevels = 256;
    std::vector<std::uint16_t> input(std::size_t(kRamps * kLevels * 3));
    for (int ramp = 0; ramp < kRamps; ++ramp) {
        const int mask = ramp + 1; // which of red, green and blue rise
        for (int level = 0; level < kLevels; ++level)
            for (int channel = 0; channel < 3; ++channel)
                input[std::size_t((ramp * kLevels + level) * 3 + channel)] = (mask >> (2 - channel)) & 1
                                                                                 ? std::uint16_t(level * 257)
                                                                                 : 0;
    }
    std::vector<std::uint16_t> output(input.size());
    cmsDoTransform(open.transform.get(), input.data(), output.data(), cmsUInt32Number(kRamps * kLevels));
    for (std::size_t i = 0; i < input.size(); ++i)
        if (std::abs(int(output[i]) - int(input[i])) > kUnchangedTolerance)
            return false;
    return true;
}

QString describeSteps(const ColourConversionData &data)
{
    QStringList steps;
    for (const ColourConversionStep &step : data)
        steps << plat::format("{gridPoints = %d; inputChannels = %d; outputChannels = %d; bytes = %d}", step.gridPoints,
                              step.inputChannels, step.outputChannels, step.lut3D.size());
    return QStringLiteral("(") + steps.join(QStringLiteral(", ")) + QStringLiteral(")");
}

QString nameInColumn(const QString &name) { return name.leftJustified(kCheckLogNameWidth, QLatin1Char(' '), true); }

// Rec. 709 decoding (encoded value to linear light), for Qt's transfer table.
double rec709ToLinear(double encoded)
{
    return encoded < 0.081 ? encoded / 4.5 : std::pow((encoded + 0.099) / 1.099, 1.0 / 0.45);
}

} // namespace

// --- Making tables ----------------------------------------------------------

ColourCorrection::ColourCorrection(ConstructionKey, ColourSpacePtr source, ColourSpacePtr destination)
    : m_sourceProfile(std::move(source))
    , m_destinationProfile(std::move(destination))
{}

ColourCorrection::~ColourCorrection() { DeallocationLogging::QLXLogDeallocation(this); }

std::shared_ptr<ColourCorrection> ColourCorrection::withSourceAndDestinationProfile(const ColourSpacePtr &source,
                                                                                    const ColourSpacePtr &destination)
{
    ensureClassInitialised();
    if (!source)
        plat::Exception::raise(QStringLiteral("NoSourceProfile"), "Source profile is required");
    if (!destination)
        plat::Exception::raise(QStringLiteral("NoDestProfile"), "Destination profile is required");
    auto correction = std::make_shared<ColourCorrection>(ConstructionKey(), source, destination);
    plat::ErrorPtr error;
    if (!correction->regenerateLookups(&error))
        plat::Exception::raise(QStringLiteral("CannotCreateTransform"), "Could not setup ColourCorrection: %@", error);
    ObjectDeallocationManager::trackObject(correction);
    return correction;
}

std::shared_ptr<ColourCorrection> ColourCorrection::withSourceAndKnownAndBundledProfile(const ColourSpacePtr &source,
                                                                                        const QString &profileName)
{
    ensureClassInitialised();
    const ColourProfilePtr profile = loadICCColourSyncProfileOrThrowException(profileName);
    if (!profile)
        plat::Exception::raise(QStringLiteral("CantLoadProfile"), "Cannot load profile with name %@", profileName);
    return withSourceAndDestinationProfile(source, ColourSpace::colourSpaceWithProfile(profile));
}

std::shared_ptr<ColourCorrection> ColourCorrection::withSourceAndDisplay(const ColourSpacePtr &source,
                                                                         plat::DisplayID displayID)
{
    ensureClassInitialised();
    const plat::DisplayID display = displayID == 0 ? plat::DisplayIdentity::mainDisplayID() : displayID;
    const ColourProfilePtr profile = ColourProfile::createWithDisplayID(display);
    return withSourceAndDestinationProfile(source, ColourSpace::colourSpaceWithProfile(profile));
}

bool ColourCorrection::regenerateLookups(plat::ErrorPtr *error)
{
    const ColourSpacePtr source = sourceProfile();
    const ColourSpacePtr destination = destinationProfile();
    return setupTransformation3DLUTFrom(source ? source->colourProfile() : nullptr,
                                        destination ? destination->colourProfile() : nullptr, true, error);
}

bool ColourCorrection::setupTransformation3DLUTFrom(const ColourProfilePtr &source, const ColourProfilePtr &destination,
                                                    bool blackPointCompensation, plat::ErrorPtr *error)
{
    if (!source)
        plat::Exception::raise(QStringLiteral("BadSourceProfile"),
                               "Have a source profile of %@, but it's not got any ColorSyncProfile - can't create LUT",
                               sourceProfile());
    if (!destination)
        plat::Exception::raise(
            QStringLiteral("BadSourceProfile"),
            "Have a destination profile of %@, but it's not got any ColorSyncProfile - can't create LUT",
            destinationProfile());
    const QString sourceDescription = source->descriptionString();
    const QString destinationDescription = destination->descriptionString();

    const std::optional<ColourConversionData> data = createSyncTransformCodeFragment(source, destination,
                                                                                     blackPointCompensation, error);
    if (!data)
        return false;
    addColourCorrectionTargetNamed(destinationDescription);
    QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagVerbose, kQLXLogAsync, "Transform steps: %@",
                 describeSteps(*data));
    if (data->empty()) {
        ErrorDomain::setError(error, "The conversion from %@ to %@ has no steps", sourceDescription,
                              destinationDescription);
        return false;
    }
    const ColourConversionStep &step = data->front();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_colourCorrection3DLUTData = step.lut3D;
        m_inputChannels = step.inputChannels;
        m_outputChannels = step.outputChannels;
        m_gridPointSize = step.gridPoints;
        m_leavesColoursUnchanged = step.leavesColoursUnchanged;
    }
    QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagInfo, kQLXLogAsync,
                 "Correcting from %@ -> %@, LUT of size %d x %d, range: %d, Total byte size: %d", sourceDescription,
                 destinationDescription, step.gridPoints, step.gridPoints, kLUTValueRange, step.lut3D.size());
    return true;
}

bool ColourCorrection::setForEncoding(bool forEncoding, plat::ErrorPtr *error)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_forEncoding == forEncoding)
            return true;
        m_forEncoding = forEncoding;
    }
    return regenerateLookups(error);
}

void ColourCorrection::printCLUTData() const
{
    QByteArray table;
    int gridPoints = 0;
    int inputChannels = 0;
    int outputChannels = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        table = m_colourCorrection3DLUTData;
        gridPoints = m_gridPointSize;
        inputChannels = m_inputChannels;
        outputChannels = m_outputChannels;
    }
    const std::size_t n = std::size_t(gridPoints);
    if (inputChannels != 3 || outputChannels < 3
        || std::size_t(table.size()) < n * n * n * std::size_t(outputChannels) * sizeof(std::uint16_t))
        return;
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            for (std::size_t c = 0; c < n; ++c) {
                std::uint16_t entry[3];
                const std::size_t offset = ((a * n + b) * n + c) * std::size_t(outputChannels) * sizeof(std::uint16_t);
                std::memcpy(entry, table.constData() + offset, sizeof entry);
                if (entry[0] == 0)
                    continue;
                QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagVerbose, kQLXLogAsync, "R: %d, %d, %d = %d,%d,%d", a,
                             b, c, entry[0], entry[1], entry[2]);
            }
        }
    }
}

ColourSpacePtr ColourCorrection::sourceProfile() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_sourceProfile;
}

void ColourCorrection::setSourceProfile(const ColourSpacePtr &source)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_sourceProfile = source;
}

ColourSpacePtr ColourCorrection::destinationProfile() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_destinationProfile;
}

void ColourCorrection::setDestinationProfile(const ColourSpacePtr &destination)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_destinationProfile = destination;
}

QByteArray ColourCorrection::colourCorrection3DLUTData() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_colourCorrection3DLUTData;
}

void ColourCorrection::setColourCorrection3DLUTData(const QByteArray &data)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_colourCorrection3DLUTData = data;
    // A table from elsewhere is not known to leave colours as they are.
    m_leavesColoursUnchanged = false;
}

int ColourCorrection::colourCorrectionInputChannels() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputChannels;
}

int ColourCorrection::colourCorrectionOutputChannels() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputChannels;
}

int ColourCorrection::colourCorrectionLUTGridPointSize() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_gridPointSize;
}

bool ColourCorrection::leavesColoursUnchanged() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_leavesColoursUnchanged;
}

QString ColourCorrection::description() const
{
    return plat::format("<ColourCorrection: %@ -> %@>", sourceProfile(), destinationProfile());
}

// --- Class-wide ---------------------------------------------------------------

void ColourCorrection::ensureClassInitialised()
{
    if (t_initialising)
        return;
    std::call_once(s_classInitialised, [] {
        t_initialising = true;
        try {
            runClassSetUp();
        } catch (...) {
            t_initialising = false;
            throw;
        }
        t_initialising = false;
    });
}

void ColourCorrection::initialize() { ensureClassInitialised(); }

void ColourCorrection::runClassSetUp()
{
    clearCurrentCorrectionTargets();
    checkBundledProfiles();
}

void ColourCorrection::checkBundledProfiles()
{
    const QStringList profileFiles = ArrayBlockAdditions::filteredArrayUsingBlock(
        ColourProfileResources::resourceFileNames(),
        [](const QString &fileName) { return QFileInfo(fileName).suffix() == ColourProfileResources::kIccExtension; });
    QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagInfo, kQLXLogAsync, "Checking color profiles");
    const ColourProfilePtr displayProfile = ColourProfile::createWithDisplayID(0);
    for (const QString &fileName : profileFiles) {
        // A bundled file that is not a profile is reported, never fatal.
        plat::ErrorPtr error;
        const ColourProfilePtr profile = loadICCColourSyncProfile(QFileInfo(fileName).completeBaseName(), &error);
        if (!profile) {
            QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagInfo, kQLXLogAsync, "%@, Can't even load the profile!",
                         fileName);
            if (error)
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Bundled colour profile %@ is not usable: %@", fileName, error);
            continue;
        }
        const bool toDisplay = canTransformFrom(profile, displayProfile);
        const bool fromDisplay = canTransformFrom(displayProfile, profile);
        QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagInfo, kQLXLogAsync,
                     "  %@, source -> dest: %@, dest -> source: %@", nameInColumn(fileName),
                     toDisplay ? QStringLiteral("Yes") : QStringLiteral("No"),
                     fromDisplay ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
}

bool ColourCorrection::canTransformFrom(const ColourProfilePtr &source, const ColourProfilePtr &destination)
{
    ensureClassInitialised();
    return openTransform(source, destination, true, nullptr) != nullptr;
}

QColorSpace ColourCorrection::createCGColorSpaceFromColorSyncProfile(const ColourProfilePtr &profile, plat::ErrorPtr *)
{
    ensureClassInitialised();
    if (!profile)
        return QColorSpace();
    return QColorSpace::fromIccProfile(profile->iccData());
}

QColorSpace ColourCorrection::rec709ColorSpace()
{
    QList<uint16_t> table;
    table.reserve(kRec709TransferTableSize);
    for (int i = 0; i < kRec709TransferTableSize; ++i) {
        const double linear = rec709ToLinear(double(i) / double(kRec709TransferTableSize - 1));
        table.append(uint16_t(std::lround(linear * 65535.0)));
    }
    QColorSpace colourSpace(QColorSpace::Primaries::SRgb, table);
    colourSpace.setDescription(QStringLiteral("Rec. 709"));
    return colourSpace;
}

ColourSpacePtr ColourCorrection::colorSpaceforICCColourSyncProfile(const QString &name, plat::ErrorPtr *error)
{
    return ColourSpace::colourSpaceWithProfile(loadICCColourSyncProfile(name, error));
}

ColourProfilePtr ColourCorrection::loadICCColourSyncProfile(const QString &name, plat::ErrorPtr *error)
{
    ensureClassInitialised();
    const QByteArray data = loadColourProfileData(name);
    if (data.isEmpty())
        return nullptr;
    ColourProfilePtr profile = ColourProfile::createWithData(data, error);
    if (profile)
        QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagInfo, kQLXLogAsync, "Loaded color sync profile: %@",
                     profile->descriptionString());
    return profile;
}

QByteArray ColourCorrection::loadColourProfileData(const QString &name)
{
    return ColourProfileResources::dataForResource(name, ColourProfileResources::kIccExtension);
}

ColourProfilePtr ColourCorrection::loadICCColourSyncProfileOrThrowException(const QString &name)
{
    plat::ErrorPtr error;
    ColourProfilePtr profile = loadICCColourSyncProfile(name, &error);
    if (error)
        plat::Exception::raise(QStringLiteral("NoProfile"), "Can't load profile %@ - %@", name, error);
    return profile;
}

ColourSpacePtr ColourCorrection::createColorSyncProfileFromCGColorSpaceRef(const QColorSpace &colourSpace)
{
    ensureClassInitialised();
    if (!colourSpace.isValid())
        plat::Exception::raise(QStringLiteral("InvalidArgument"),
                               "Cannot create color sync profile for a nil CGColorSpaceRef. Please pass one in.");
    const QByteArray iccData = colourSpace.iccProfile();
    if (iccData.isEmpty()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "We could convert the CGColorSpaceRef to a nsColorSpace, but it had no ICC Profile");
        return nullptr;
    }
    plat::ErrorPtr error;
    const ColourProfilePtr profile = ColourProfile::createWithData(iccData, &error);
    if (!profile) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Can't create ColorSyncProfile from original CGColorSpaceRef, %@",
               error);
        return nullptr;
    }
    return ColourSpace::colourSpaceWithProfile(profile);
}

ColourSpacePtr ColourCorrection::createColorSyncProfileFromImage(const QImage &image)
{
    if (image.isNull())
        plat::Exception::raise(QStringLiteral("InvalidArgument"),
                               "Cannot create color sync profile for a nil CGImageRef. Please pass one in.");
    if (!image.colorSpace().isValid())
        return nullptr;
    return createColorSyncProfileFromCGColorSpaceRef(image.colorSpace());
}

ColourTransformProfileOptions ColourCorrection::constructProfileOptions(const ColourProfilePtr &profile,
                                                                        ColourTransformTag transformTag,
                                                                        bool blackPointCompensation)
{
    ColourTransformProfileOptions options;
    options.profile = profile;
    options.renderingIntent = blackPointCompensation ? ColourRenderingIntent::RelativeColorimetric
                                                     : ColourRenderingIntent::Perceptual;
    options.transformTag = transformTag;
    options.blackPointCompensation = blackPointCompensation;
    return options;
}

std::optional<ColourConversionData> ColourCorrection::createSyncTransformCodeFragment(
    const ColourProfilePtr &source, const ColourProfilePtr &destination, bool blackPointCompensation,
    plat::ErrorPtr *error)
{
    ensureClassInitialised();
    const ColourTransformProfileOptions sourceOptions = constructProfileOptions(source, ColourTransformTag::DeviceToPCS,
                                                                                blackPointCompensation);
    const ColourTransformProfileOptions destinationOptions = constructProfileOptions(
        destination, ColourTransformTag::PCSToDevice, blackPointCompensation);
    QStringList messages;
    const std::unique_ptr<OpenTransform> open = openTransform(source, destination, blackPointCompensation, &messages);
    const bool canSample = open && open->inputChannels >= 1 && open->inputChannels <= kMaximumInputChannels
                           && open->outputChannels >= 1;
    if (!canSample) {
        if (open)
            messages << plat::format("%d input channels cannot be sampled", open->inputChannels);
        ErrorDomain::setErrorWithFailureReason(error, messages.join(QStringLiteral("; ")),
                                               "Cannot transform from %@ to %@", sourceOptions, destinationOptions);
        return std::nullopt;
    }
    ColourConversionStep step;
    step.gridPoints = kRequestedGridPoints;
    step.inputChannels = open->inputChannels;
    step.outputChannels = open->outputChannels;
    step.lut3D = sampleGrid(*open, kRequestedGridPoints);
    step.leavesColoursUnchanged = givesEveryColourBack(*open, step.lut3D, kRequestedGridPoints);
    return ColourConversionData {step};
}

void ColourCorrection::clearCurrentCorrectionTargets()
{
    ensureClassInitialised();
    const std::lock_guard<std::mutex> lock(s_targetsMutex);
    s_currentCorrectionTargets = QSet<QString>();
}

void ColourCorrection::addColourCorrectionTargetNamed(const QString &name)
{
    ensureClassInitialised();
    const std::lock_guard<std::mutex> lock(s_targetsMutex);
    s_currentCorrectionTargets.insert(name);
}

QSet<QString> ColourCorrection::currentCorrectionTargets()
{
    ensureClassInitialised();
    const std::lock_guard<std::mutex> lock(s_targetsMutex);
    return s_currentCorrectionTargets;
}
