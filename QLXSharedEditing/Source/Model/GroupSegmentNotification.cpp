#include "QLXSharedEditing/Source/Model/GroupSegmentNotification.h"

GroupSegmentNotification::~GroupSegmentNotification() = default;
