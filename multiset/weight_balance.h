// The balance step of the leafy tree, applied to every node of an update's
// path on the way back up.
#pragma once

#include "node_pool.h"

inline void maintain(node*) {}
