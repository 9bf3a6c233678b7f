// Storage of the node pool. Static storage keeps the store free of heap
// allocation: the pool is one array for the whole process.
#include "multiset/node_pool.h"

namespace rankset {

sibling_pair pool[pool_slots] = {};
node_pool nodes;

}  // namespace rankset
