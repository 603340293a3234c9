#include "QLXSharedModern/Publication/PublishingTarget.h"

const QString PublishingTarget::kArchiveClassName = QStringLiteral("PublishingEndPoint");

PublishingTarget::~PublishingTarget() = default;
