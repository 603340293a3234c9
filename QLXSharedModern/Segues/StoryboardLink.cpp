#include "QLXSharedModern/Segues/StoryboardLink.h"

StoryboardLink::StoryboardLink() = default;

StoryboardLink::StoryboardLink(QString storyboardName, QString sceneIdentifier)
    : m_storyboardName(std::move(storyboardName))
    , m_sceneIdentifier(std::move(sceneIdentifier))
{}

StoryboardLink::~StoryboardLink() = default;

QString StoryboardLink::sceneClassName() const { return QStringLiteral("StoryboardLink"); }
