// Storage of the node pool's bookkeeping. The pool's slots themselves are
// reserved at run time for the run's capacity (driver/operation_loop.cpp,
// reserve_store), never from the heap: `pool` is set once there.
#include "multiset/node_pool.h"

namespace rankset {

sibling_pair* pool = nullptr;
node_pool nodes;

}  // namespace rankset
