// The fenwick peer: offline. It reads the whole input first, so it knows
// every value that will ever be inserted; those values, sorted and made
// distinct, index a Fenwick tree of copy counts. Each operation then costs
// a binary search over the distinct values plus one or two walks over the
// Fenwick tree, both in flat arrays with no pointers to chase.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "bench/peer_loop.h"

using namespace rankset;

namespace {

class FenwickStore {
 public:
  explicit FenwickStore(std::vector<int32_t> values) : values_(std::move(values)) {
    std::sort(values_.begin(), values_.end());
    values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
    m_ = values_.size();
    tree_.assign(m_ + 1, 0);
    copies_.assign(m_, 0);
    top_ = 1;
    while (top_ * 2 <= m_) top_ *= 2;
  }

  void insert(int32_t x) {
    std::size_t i = lower(x);  // every inserted value is among values_
    ++copies_[i];
    ++total_;
    add(i, 1);
  }

  void remove(int32_t x) {
    std::size_t i = lower(x);
    if (i == m_ || values_[i] != x || copies_[i] == 0) return;
    --copies_[i];
    --total_;
    add(i, -1);
  }

  int32_t rank(int32_t x) const { return 1 + below(lower(x)); }

  int32_t kth(int32_t k) const {
    if (k <= 0) return smallest();
    if (k > total_) return no_answer;
    return select(k);
  }

  int32_t predecessor(int32_t x) const {
    int32_t c = below(lower(x));
    return c == 0 ? smallest() : select(c);
  }

  int32_t successor(int32_t x) const {
    if (x == INT32_MAX) return smallest();
    int32_t c = below(lower(x + 1));  // copies <= x
    return c == total_ ? no_answer : select(c + 1);
  }

 private:
  int32_t smallest() const { return total_ == 0 ? no_answer : select(1); }

  // Index of the first distinct value >= x (m_ if none), without branches
  // on the comparisons.
  std::size_t lower(int32_t x) const {
    if (m_ == 0) return 0;
    const int32_t* base = values_.data();
    std::size_t len = m_;
    while (len > 1) {
      std::size_t half = len / 2;
      base = base[half] < x ? base + half : base;
      len -= half;
    }
    return static_cast<std::size_t>(base - values_.data()) + (*base < x ? 1 : 0);
  }

  void add(std::size_t i, int32_t d) {
    for (std::size_t j = i + 1; j <= m_; j += j & (0 - j)) tree_[j] += d;
  }

  // Copies stored at the first i distinct values.
  int32_t below(std::size_t i) const {
    int32_t s = 0;
    for (; i > 0; i -= i & (0 - i)) s += tree_[i];
    return s;
  }

  // The k-th smallest copy, 1 <= k <= total_.
  int32_t select(int32_t k) const {
    std::size_t pos = 0;
    for (std::size_t step = top_; step != 0; step /= 2) {
      if (pos + step <= m_ && tree_[pos + step] < k) {
        pos += step;
        k -= tree_[pos];
      }
    }
    return values_[pos];
  }

  std::vector<int32_t> values_;  // the distinct inserted values, ascending
  std::size_t m_ = 0;
  std::size_t top_ = 1;          // the largest power of two <= m_
  std::vector<int32_t> tree_;    // Fenwick tree over copies_, 1-based
  std::vector<int32_t> copies_;  // copies stored of each distinct value
  int32_t total_ = 0;
};

}  // namespace

int main() {
  prepare_console();
  int32_t n;
  read_or_exit("fenwick", n);
  std::vector<uint8_t> ops(static_cast<std::size_t>(std::max(n, 0)));
  std::vector<int32_t> xs(ops.size());
  std::vector<int32_t> inserted;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    int32_t op;
    read_or_exit("fenwick", op);
    read_or_exit("fenwick", xs[i]);
    ops[i] = op >= 1 && op <= 6 ? static_cast<uint8_t>(op) : 0;  // 0: not an op code
    if (op == 1) inserted.push_back(xs[i]);
  }
  FenwickStore s(std::move(inserted));
  for (std::size_t i = 0; i < ops.size(); ++i) apply(s, ops[i], xs[i]);
  return finish("fenwick");
}
