#pragma once
// The concrete actions. Every create() returns an autoreleased action (null on bad input).
#include "platform/action_containers.h"
#include "platform/action_easing.h"
#include "platform/action_instants.h"
#include "platform/action_intervals.h"
