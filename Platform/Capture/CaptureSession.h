#pragma once
// A capture session: inputs and outputs, the connections between them
// (every input to every output of its media type; a muxed input to both),
// and the running state. Changes made between beginConfiguration() and the
// matching commitConfiguration() take effect together at the commit; other
// changes take effect at once. While the session runs, every input's source
// delivers its buffers to the outputs connected to it.
//
// Threads: every member may be called from any thread except a delegate
// callback of one of its own outputs that is waited for by the caller.
// Locks, in order: the run lock (taken only by configuration calls, held
// while sources start and stop, which may wait for the X server or the
// sound server), the state lock (inputs, outputs, connections, flags), the
// route lock (the published connections, read by the sources' threads for
// every buffer). A source's thread takes only the route lock, then an
// output's lock.
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureConnection.h"
#include "Platform/Capture/CaptureInput.h"
#include "Platform/Capture/CaptureOutput.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class CaptureSourcePrivate;

// Posted on the main queue when the device of a running input went away
// while the session ran (a microphone unplugged, its stream ended by the
// sound server): the input's source delivers nothing more. Object: the
// session; user info: kCaptureSessionLostDeviceUniqueIDKey (string),
// kCaptureSessionLostDeviceNameKey (string), kCaptureSessionLostMediaTypeKey
// ("vide", "soun", "muxx").
PLAT_CAPTURE_EXPORT extern const QString kCaptureSessionDeviceWasLostNotification;
PLAT_CAPTURE_EXPORT extern const QString kCaptureSessionLostDeviceUniqueIDKey;
PLAT_CAPTURE_EXPORT extern const QString kCaptureSessionLostDeviceNameKey;
PLAT_CAPTURE_EXPORT extern const QString kCaptureSessionLostMediaTypeKey;

class PLAT_CAPTURE_EXPORT CaptureSession : public std::enable_shared_from_this<CaptureSession>
{
public:
    static std::shared_ptr<CaptureSession> create();
    ~CaptureSession();
    CaptureSession(const CaptureSession &) = delete;
    CaptureSession &operator=(const CaptureSession &) = delete;

    // Nested pairs; the outermost commit applies the changes.
    void beginConfiguration();
    void commitConfiguration();
    bool isConfiguring() const;

    bool canAddInput(const CaptureInputPtr &input) const;
    // False and *error for a null input or one already in the session.
    bool addInput(const CaptureInputPtr &input, ErrorPtr *error = nullptr);
    void removeInput(const CaptureInputPtr &input);
    std::vector<CaptureInputPtr> inputs() const;

    bool canAddOutput(const CaptureOutputPtr &output) const;
    bool addOutput(const CaptureOutputPtr &output, ErrorPtr *error = nullptr);
    void removeOutput(const CaptureOutputPtr &output);
    std::vector<CaptureOutputPtr> outputs() const;

    // Every connection: those made for the outputs, then those added by hand.
    std::vector<CaptureConnectionPtr> connections() const;

    // Connections made by hand (a preview layer's: CaptureVideoPreviewLayer):
    // from an input of the session to an output that is not among outputs().
    // Such a connection lasts while its input is in the session.
    bool canAddConnection(const CaptureConnectionPtr &connection) const;
    bool addConnection(const CaptureConnectionPtr &connection, ErrorPtr *error = nullptr);
    void removeConnection(const CaptureConnectionPtr &connection);

    // Starts every input's source. False and *error (the first failure)
    // when a source could not start; the others run all the same.
    bool startRunning(ErrorPtr *error = nullptr);
    // Stops every source; no buffer is handed to an output after it returns
    // (buffers already queued to a delegate still arrive). Sound a source
    // still held is handed on before. The losses of every connection during
    // the run (CaptureConnection::losses(), reset at startRunning()) are
    // logged.
    void stopRunning();
    bool isRunning() const;

    // Number of sources running now (inputs whose source started).
    int runningSourceCount() const;

private:
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };
    struct Route
    {
        CaptureInput *input;
        CaptureConnectionPtr connection;
        CaptureOutputPtr output;
    };
    using Routes = std::vector<Route>;
    class InputSinkPrivate;
    struct RunningSource
    {
        std::unique_ptr<InputSinkPrivate> sink;
        std::unique_ptr<CaptureSourcePrivate> source;
    };

public:
    explicit CaptureSession(ConstructionKey);

private:
    void rebuildConnectionsLocked();
    void applyChanges();
    bool startSourceRunLocked(const CaptureInputPtr &input, ErrorPtr *error);
    void routeBuffer(CaptureInput *input, const SampleBufferPtr &sample);
    void routeMiss(CaptureInput *input, std::uint64_t hostTime);
    void routeLoss(CaptureInput *input, CaptureLossCause cause, std::uint64_t frames);
    void announceLostDevice(CaptureInput *input);
    // Writes what every connection lost during the run (at a stop).
    void logLosses() const;

    mutable std::mutex m_runMutex;
    // Guarded by m_runMutex.
    std::map<CaptureInput *, RunningSource> m_sources;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    std::vector<CaptureInputPtr> m_inputs;
    std::vector<CaptureOutputPtr> m_outputs;
    std::vector<CaptureConnectionPtr> m_connections;
    std::vector<CaptureConnectionPtr> m_addedConnections;
    int m_configurationDepth = 0;
    bool m_running = false;

    mutable std::mutex m_routeMutex;
    std::shared_ptr<const Routes> m_routes; // guarded by m_routeMutex
};

using CaptureSessionPtr = std::shared_ptr<CaptureSession>;

} // namespace plat
