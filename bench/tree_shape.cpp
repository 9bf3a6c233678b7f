// Applies the inserts and removes of a workload read on standard input to
// the multiset, ignoring the queries, and prints the tree's shape at the
// end: its height (links on the longest root-to-leaf path), the stored
// values and the pool nodes used. Built once as rankset builds the tree and
// once without rotations, to show what the balance step does to the height.
// The store holds rankset's default capacity.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "driver/operation_loop.h"
#include "multiset/leafy_tree.h"
#include "streams/console.h"

using namespace rankset;

namespace {

// Walks with an explicit stack: an unbalanced tree can be far deeper than
// the call stack allows.
int height(const node* root) {
  int deepest = 0;
  std::vector<std::pair<const node*, int>> todo{{root, 0}};
  while (!todo.empty()) {
    auto [t, depth] = todo.back();
    todo.pop_back();
    if (is_leaf(t)) {
      deepest = std::max(deepest, depth);
    } else {
      todo.push_back({t->child[0], depth + 1});
      todo.push_back({t->child[1], depth + 1});
    }
  }
  return deepest;
}

}  // namespace

int main() {
  store s;
  if (s.reserve(default_capacity) != 0) {
    std::fprintf(stderr, "tree_shape: cannot reserve the store\n");
    return 1;
  }
  prepare_console();
  node_pool& nodes = s.nodes();
  node* root = nodes.fresh_store();
  int32_t n;
  if (!in.read(n)) return 1;
  for (int32_t i = 0; i < n; ++i) {
    int32_t op, x;
    if (!in.read(op) || !in.read(x)) return 1;
    if (op == 1 && !insert(nodes, root, x)) {
      std::fprintf(stderr, "tree_shape: store full\n");
      return 1;
    }
    if (op == 2) remove(nodes, root, x);
  }
  std::printf("height %d stored %d pool_nodes %zu\n", height(root), root->size - 1, nodes.pool_used());
  return 0;
}
