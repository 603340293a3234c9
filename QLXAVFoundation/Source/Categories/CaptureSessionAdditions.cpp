#include "QLXAVFoundation/Source/Categories/CaptureSessionAdditions.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureScreenInput.h"

#include <QtCore/QStringList>

namespace CaptureSession_Additions {

namespace {

QString sessionAdditionsInputText(const plat::CaptureInputPtr &input)
{
    if (const auto device = std::dynamic_pointer_cast<plat::CaptureDeviceInput>(input))
        return QStringLiteral("<CaptureDeviceInput %1>").arg(device->device()->localizedName());
    if (const auto screen = std::dynamic_pointer_cast<plat::CaptureScreenInput>(input))
        return QStringLiteral("<CaptureScreenInput display %1>").arg(screen->displayID());
    return QStringLiteral("<CaptureInput>");
}

QString sessionAdditionsOutputText(const plat::CaptureOutput &output)
{
    return QStringLiteral("<CaptureOutput %1>").arg(plat::captureMediaTypeName(output.mediaType()));
}

} // namespace

QString descriptionForPort(const plat::CaptureConnection &port)
{
    return QStringLiteral("%1, %2, %3")
        .arg(sessionAdditionsInputText(port.input()), plat::captureMediaTypeName(port.mediaType()),
             port.isEnabled() ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
}

QString descriptionForPorts(const std::vector<plat::CaptureConnectionPtr> &ports)
{
    QStringList items;
    for (const plat::CaptureConnectionPtr &port : ports)
        items.push_back(
            QStringLiteral("%1:%2").arg(port->isEnabled() ? QStringLiteral("Enabled") : QStringLiteral("DISABLED"),
                                        plat::captureMediaTypeName(port->mediaType())));
    return QStringLiteral("(%1l ports) (%2)").arg(ports.size()).arg(items.join(QStringLiteral(", ")));
}

void logInputConfiguration(const plat::CaptureSession &session)
{
    const std::vector<plat::CaptureConnectionPtr> connections = session.connections();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Current input configuration for %@", QStringLiteral("capture session"));
    for (const plat::CaptureInputPtr &input : session.inputs()) {
        std::vector<plat::CaptureConnectionPtr> ports;
        for (const plat::CaptureConnectionPtr &connection : connections) {
            if (connection->input() == input)
                ports.push_back(connection);
        }
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "   Input: %@ %@", sessionAdditionsInputText(input),
               descriptionForPorts(ports));
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Current output configuration for %@", QStringLiteral("capture session"));
    for (const plat::CaptureOutputPtr &output : session.outputs()) {
        const std::vector<plat::CaptureConnectionPtr> outputConnections = output->connections();
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "   Output: %@ (%d connections)", sessionAdditionsOutputText(*output),
               int(outputConnections.size()));
        for (const plat::CaptureConnectionPtr &connection : outputConnections)
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "     port: %@", descriptionForPorts({connection}));
    }
}

QString fullDescription(const plat::CaptureSession &session)
{
    QString text = QStringLiteral("Current output configuration for %1\r\n").arg(QStringLiteral("CaptureSession"));
    const std::vector<plat::CaptureOutputPtr> outputs = session.outputs();
    if (outputs.empty())
        return text + QStringLiteral("\tNo Outputs\r\n");
    for (const plat::CaptureOutputPtr &output : outputs) {
        const std::vector<plat::CaptureConnectionPtr> connections = output->connections();
        text += QStringLiteral("\tOutput: %1 (%2l connections)\r\n")
                    .arg(sessionAdditionsOutputText(*output))
                    .arg(connections.size());
        for (const plat::CaptureConnectionPtr &connection : connections)
            text += QStringLiteral("\t\t%1 -> %2\r\n")
                        .arg(descriptionForPort(*connection), QStringLiteral("CaptureOutput"));
    }
    return text;
}

} // namespace CaptureSession_Additions
