#include "Platform/Capture/CaptureSession.h"

#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureSourcePrivate.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <set>

namespace plat {

const QString kCaptureSessionDeviceWasLostNotification = QStringLiteral("plat.capture.session.deviceWasLost");
const QString kCaptureSessionLostDeviceUniqueIDKey = QStringLiteral("uniqueID");
const QString kCaptureSessionLostDeviceNameKey = QStringLiteral("localizedName");
const QString kCaptureSessionLostMediaTypeKey = QStringLiteral("mediaType");

namespace {

// A muxed input sends pictures and sound through one source: each of its
// picture or sound connections carries only its own kind.
bool carriesKindOf(const CaptureConnection &connection, const CaptureInput &input, const SampleBuffer &sample)
{
    if (input.mediaType() != CaptureMediaType::Muxed)
        return true;
    const FormatDescriptionPtr &format = sample.formatDescription();
    switch (connection.mediaType()) {
    case CaptureMediaType::Video: return format && format->isVideo();
    case CaptureMediaType::Audio: return format && format->isAudio();
    default: return true;
    }
}

} // namespace

class CaptureSession::InputSinkPrivate final : public CaptureSourceSinkPrivate
{
public:
    InputSinkPrivate(CaptureSession *session, CaptureInput *input)
        : m_session(session)
        , m_input(input)
    {}
    void sourceDidCapture(const SampleBufferPtr &sample) override { m_session->routeBuffer(m_input, sample); }
    void sourceDidMiss(std::uint64_t hostTime) override { m_session->routeMiss(m_input, hostTime); }
    void sourceDidLose(CaptureLossCause cause, std::uint64_t frames) override
    {
        m_session->routeLoss(m_input, cause, frames);
    }
    void sourceDidLoseDevice() override { m_session->announceLostDevice(m_input); }

private:
    CaptureSession *const m_session;
    CaptureInput *const m_input;
};

std::shared_ptr<CaptureSession> CaptureSession::create()
{
    return std::make_shared<CaptureSession>(ConstructionKey {});
}

CaptureSession::CaptureSession(ConstructionKey)
    : m_routes(std::make_shared<const Routes>())
{}

CaptureSession::~CaptureSession()
{
    std::lock_guard run(m_runMutex);
    for (auto &[input, running] : m_sources)
        running.source->stop();
    m_sources.clear();
}

void CaptureSession::beginConfiguration()
{
    std::lock_guard lock(m_mutex);
    ++m_configurationDepth;
}

void CaptureSession::commitConfiguration()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_configurationDepth == 0)
            return;
        if (--m_configurationDepth > 0)
            return;
    }
    applyChanges();
}

bool CaptureSession::isConfiguring() const
{
    std::lock_guard lock(m_mutex);
    return m_configurationDepth > 0;
}

bool CaptureSession::canAddInput(const CaptureInputPtr &input) const
{
    if (!input)
        return false;
    std::lock_guard lock(m_mutex);
    return std::find(m_inputs.begin(), m_inputs.end(), input) == m_inputs.end();
}

bool CaptureSession::addInput(const CaptureInputPtr &input, ErrorPtr *error)
{
    if (!canAddInput(input))
        return fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kCannotAddInput,
                                       input ? QStringLiteral("The input is already in the session.")
                                             : QStringLiteral("No input was given.")));
    bool applyNow = false;
    {
        std::lock_guard lock(m_mutex);
        m_inputs.push_back(input);
        rebuildConnectionsLocked();
        applyNow = m_configurationDepth == 0;
    }
    if (applyNow)
        applyChanges();
    return true;
}

void CaptureSession::removeInput(const CaptureInputPtr &input)
{
    bool applyNow = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find(m_inputs.begin(), m_inputs.end(), input);
        if (it == m_inputs.end())
            return;
        m_inputs.erase(it);
        rebuildConnectionsLocked();
        applyNow = m_configurationDepth == 0;
    }
    if (applyNow)
        applyChanges();
}

std::vector<CaptureInputPtr> CaptureSession::inputs() const
{
    std::lock_guard lock(m_mutex);
    return m_inputs;
}

bool CaptureSession::canAddOutput(const CaptureOutputPtr &output) const
{
    if (!output)
        return false;
    std::lock_guard lock(m_mutex);
    return std::find(m_outputs.begin(), m_outputs.end(), output) == m_outputs.end();
}

bool CaptureSession::addOutput(const CaptureOutputPtr &output, ErrorPtr *error)
{
    if (!canAddOutput(output))
        return fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kCannotAddOutput,
                                       output ? QStringLiteral("The output is already in the session.")
                                              : QStringLiteral("No output was given.")));
    bool applyNow = false;
    bool startNow = false;
    {
        std::lock_guard lock(m_mutex);
        m_outputs.push_back(output);
        rebuildConnectionsLocked();
        applyNow = m_configurationDepth == 0;
        startNow = m_running;
    }
    if (startNow)
        output->sessionDidStartRunning();
    if (applyNow)
        applyChanges();
    return true;
}

void CaptureSession::removeOutput(const CaptureOutputPtr &output)
{
    bool applyNow = false;
    CaptureOutputPtr stopping;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find(m_outputs.begin(), m_outputs.end(), output);
        if (it == m_outputs.end())
            return;
        m_outputs.erase(it);
        output->setConnections({});
        if (m_running)
            stopping = output;
        rebuildConnectionsLocked();
        applyNow = m_configurationDepth == 0;
    }
    if (stopping)
        stopping->sessionDidStopRunning();
    if (applyNow)
        applyChanges();
}

std::vector<CaptureOutputPtr> CaptureSession::outputs() const
{
    std::lock_guard lock(m_mutex);
    return m_outputs;
}

std::vector<CaptureConnectionPtr> CaptureSession::connections() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

bool CaptureSession::canAddConnection(const CaptureConnectionPtr &connection) const
{
    if (!connection || !connection->output())
        return false;
    std::lock_guard lock(m_mutex);
    return std::find(m_inputs.begin(), m_inputs.end(), connection->input()) != m_inputs.end()
           && std::find(m_outputs.begin(), m_outputs.end(), connection->output()) == m_outputs.end()
           && std::find(m_addedConnections.begin(), m_addedConnections.end(), connection) == m_addedConnections.end();
}

bool CaptureSession::addConnection(const CaptureConnectionPtr &connection, ErrorPtr *error)
{
    if (!canAddConnection(connection))
        return fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kCannotAddOutput,
                                       QStringLiteral("The connection cannot be added to the session.")));
    bool applyNow = false;
    {
        std::lock_guard lock(m_mutex);
        m_addedConnections.push_back(connection);
        rebuildConnectionsLocked();
        applyNow = m_configurationDepth == 0;
    }
    if (applyNow)
        applyChanges();
    return true;
}

void CaptureSession::removeConnection(const CaptureConnectionPtr &connection)
{
    bool applyNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (std::erase(m_addedConnections, connection) == 0)
            return;
        rebuildConnectionsLocked();
        applyNow = m_configurationDepth == 0;
    }
    if (applyNow)
        applyChanges();
}

void CaptureSession::rebuildConnectionsLocked()
{
    std::vector<CaptureConnectionPtr> connections;
    for (const CaptureOutputPtr &output : m_outputs) {
        std::vector<CaptureConnectionPtr> ofOutput;
        for (const CaptureInputPtr &input : m_inputs) {
            // A muxed output (a movie file) takes every input, each
            // connection of its input's type; a muxed input (pictures and
            // sound) gives it one connection for each, so each becomes a
            // track of its own.
            const bool takesEveryInput = output->mediaType() == CaptureMediaType::Muxed;
            std::vector<CaptureMediaType> types;
            if (!takesEveryInput)
                types = {output->mediaType()};
            else if (input->mediaType() == CaptureMediaType::Muxed)
                types = {CaptureMediaType::Video, CaptureMediaType::Audio};
            else
                types = {input->mediaType()};
            for (const CaptureMediaType type : types) {
                if (input->mediaType() != type && input->mediaType() != CaptureMediaType::Muxed)
                    continue;
                // An existing connection keeps its enabled flag and levels.
                CaptureConnectionPtr connection;
                for (const CaptureConnectionPtr &known : m_connections) {
                    if (known->input() == input && known->output() == output && known->mediaType() == type)
                        connection = known;
                }
                if (!connection)
                    connection = std::make_shared<CaptureConnection>(input, output, type);
                ofOutput.push_back(connection);
            }
        }
        output->setConnections(ofOutput);
        connections.insert(connections.end(), ofOutput.begin(), ofOutput.end());
    }
    // Connections added by hand go with their input.
    std::erase_if(m_addedConnections, [this](const CaptureConnectionPtr &connection) {
        return std::find(m_inputs.begin(), m_inputs.end(), connection->input()) == m_inputs.end();
    });
    connections.insert(connections.end(), m_addedConnections.begin(), m_addedConnections.end());
    m_connections = std::move(connections);
}

bool CaptureSession::startSourceRunLocked(const CaptureInputPtr &input, ErrorPtr *error)
{
    CaptureSourceRequestPrivate request;
    {
        std::lock_guard lock(m_mutex);
        for (const CaptureConnectionPtr &connection : m_connections) {
            if (connection->input() != input)
                continue;
            if (const CaptureOutputPtr output = connection->output(); output && output->requestedPixelFormat() != 0) {
                request.pixelFormat = output->requestedPixelFormat();
                break;
            }
        }
    }
    std::unique_ptr<CaptureSourcePrivate> source = input->makeSource(error);
    if (!source)
        return false;
    auto sink = std::make_unique<InputSinkPrivate>(this, input.get());
    if (!source->start(sink.get(), request, error))
        return false;
    m_sources[input.get()] = RunningSource {std::move(sink), std::move(source)};
    return true;
}

void CaptureSession::applyChanges()
{
    std::lock_guard run(m_runMutex);
    std::vector<CaptureInputPtr> inputs;
    bool running = false;
    auto routes = std::make_shared<Routes>();
    {
        std::lock_guard lock(m_mutex);
        inputs = m_inputs;
        running = m_running;
        for (const CaptureConnectionPtr &connection : m_connections) {
            if (CaptureOutputPtr output = connection->output())
                routes->push_back(Route {connection->input().get(), connection, std::move(output)});
        }
    }
    {
        std::lock_guard lock(m_routeMutex);
        m_routes = std::move(routes);
    }
    // Sources of inputs that left stop; those of new inputs start.
    std::set<CaptureInput *> present;
    for (const CaptureInputPtr &input : inputs)
        present.insert(input.get());
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        if (!running || !present.count(it->first)) {
            it->second.source->stop();
            it = m_sources.erase(it);
        } else {
            ++it;
        }
    }
    if (!running)
        return;
    for (const CaptureInputPtr &input : inputs) {
        if (!m_sources.count(input.get()))
            startSourceRunLocked(input, nullptr);
    }
}

bool CaptureSession::startRunning(ErrorPtr *error)
{
    std::lock_guard run(m_runMutex);
    std::vector<CaptureInputPtr> inputs;
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
        inputs = m_inputs;
    }
    for (const CaptureConnectionPtr &connection : connections())
        connection->resetLosses();
    for (const CaptureOutputPtr &output : outputs())
        output->sessionDidStartRunning();
    bool allStarted = true;
    for (const CaptureInputPtr &input : inputs) {
        if (m_sources.count(input.get()))
            continue;
        ErrorPtr failure;
        if (!startSourceRunLocked(input, &failure)) {
            if (allStarted && error)
                *error = failure;
            allStarted = false;
        }
    }
    return allStarted;
}

void CaptureSession::stopRunning()
{
    std::lock_guard run(m_runMutex);
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    const bool wasRunning = !m_sources.empty();
    for (auto &[input, running] : m_sources)
        running.source->stop();
    m_sources.clear();
    for (const CaptureOutputPtr &output : outputs())
        output->sessionDidStopRunning();
    if (wasRunning)
        logLosses();
}

void CaptureSession::logLosses() const
{
    for (const CaptureConnectionPtr &connection : connections()) {
        if (!connection->hasLosses())
            continue;
        QString inputName = captureMediaTypeName(connection->mediaType());
        if (const auto deviceInput = std::dynamic_pointer_cast<CaptureDeviceInput>(connection->input()))
            inputName = deviceInput->device()->localizedName();
        qWarning().noquote() << QStringLiteral("Capture lost buffers from %1 (%2): %3")
                                    .arg(inputName, captureMediaTypeName(connection->mediaType()),
                                         connection->lossSummary());
    }
}

bool CaptureSession::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

int CaptureSession::runningSourceCount() const
{
    std::lock_guard run(m_runMutex);
    return int(m_sources.size());
}

void CaptureSession::routeBuffer(CaptureInput *input, const SampleBufferPtr &sample)
{
    std::shared_ptr<const Routes> routes;
    {
        std::lock_guard lock(m_routeMutex);
        routes = m_routes;
    }
    for (const Route &route : *routes) {
        if (route.input == input && carriesKindOf(*route.connection, *input, *sample))
            route.output->deliver(sample, route.connection);
    }
}

void CaptureSession::routeMiss(CaptureInput *input, std::uint64_t hostTime)
{
    std::shared_ptr<const Routes> routes;
    {
        std::lock_guard lock(m_routeMutex);
        routes = m_routes;
    }
    // A missed grab is a missing picture: a muxed input's sound connections hear nothing of it.
    for (const Route &route : *routes) {
        if (route.input == input
            && (input->mediaType() != CaptureMediaType::Muxed
                || route.connection->mediaType() != CaptureMediaType::Audio))
            route.output->deliverMiss(hostTime, route.connection);
    }
}

void CaptureSession::routeLoss(CaptureInput *input, CaptureLossCause cause, std::uint64_t frames)
{
    std::shared_ptr<const Routes> routes;
    {
        std::lock_guard lock(m_routeMutex);
        routes = m_routes;
    }
    for (const Route &route : *routes) {
        if (route.input == input && route.connection->isEnabled())
            route.connection->countLoss(cause, 1, frames);
    }
}

void CaptureSession::announceLostDevice(CaptureInput *input)
{
    std::weak_ptr<CaptureSession> weakSelf = weak_from_this();
    auto announce = [weakSelf, input] {
        const std::shared_ptr<CaptureSession> self = weakSelf.lock();
        if (!self)
            return;
        CaptureInputPtr lost;
        for (const CaptureInputPtr &known : self->inputs())
            if (known.get() == input)
                lost = known;
        QVariantMap info;
        if (lost)
            info.insert(kCaptureSessionLostMediaTypeKey, captureMediaTypeName(lost->mediaType()));
        if (const auto deviceInput = std::dynamic_pointer_cast<CaptureDeviceInput>(lost)) {
            info.insert(kCaptureSessionLostDeviceUniqueIDKey, deviceInput->device()->uniqueID());
            info.insert(kCaptureSessionLostDeviceNameKey, deviceInput->device()->localizedName());
        }
        NotificationCenter::defaultCenter().post(kCaptureSessionDeviceWasLostNotification, self, info);
    };
    // A source thread that still runs while the process ends may find the
    // application gone: nobody is left to tell, and the error would end the
    // process from that thread.
    try {
        DispatchQueue::main()->async(std::move(announce));
    } catch (const DispatchQueue::UsageError &error) {
        qWarning("CaptureSession: a lost device is not announced: %s", error.what());
    }
}

} // namespace plat
