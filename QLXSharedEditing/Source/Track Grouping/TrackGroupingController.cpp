#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"

TrackGroupingController::~TrackGroupingController() = default;
