#pragma once
// Names the Util members of util_ui.inc need at namespace scope. Included by data/util.h.
#include "platform/geometry.h"

namespace engine {
class Action;
class ActionInterval;
class Animate;
class EventListenerTouchOneByOne;
class MenuItemSprite;
class Node;
class Ref;
class Sprite;
}  // namespace engine

class DialogModal;
struct ButtonConf;
struct ButtonConfSprite;
struct ButtonConfString;
