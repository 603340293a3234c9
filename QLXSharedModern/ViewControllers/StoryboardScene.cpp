#include "QLXSharedModern/ViewControllers/StoryboardScene.h"

StoryboardScene::~StoryboardScene() = default;
