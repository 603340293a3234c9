#include "QLXSharedModern/Audio/Nodes/QLXNodeConnectionDescription.h"

#include "QLXSharedModern/Audio/Nodes/QLXAudioEngineNode.h"

#include "Platform/Foundation/Format.h"

QString QLXNodeConnectionDescription::description() const
{
    const QString from = fromNode ? fromNode->description() : QStringLiteral("(null)");
    const QString to = toNode ? toNode->description() : QStringLiteral("(null)");
    return plat::format("<%@: ", QStringLiteral("QLXNodeConnectionDescription"))
           + plat::format("from %@ (bus: %d) -> ", from, auConnection.sourceOutputNumber)
           + plat::format("%@ (bus: %d)", to, auConnection.destInputNumber) + QStringLiteral(">");
}
