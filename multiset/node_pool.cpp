// Storage of the node pool. Static storage keeps the store free of heap
// allocation: the pool is one array for the whole process.
#include "node_pool.h"

node pool[pool_size] = {};
node* pm = pool;
node* dropped = nullptr;
