// A store of at most 1000 values, a few inserts and the order queries on
// them; it prints each answer on a line of its own.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include <rankset/multiset.h>

namespace {

void print(const char* what, std::optional<std::int32_t> answer) {
  if (answer) {
    std::printf("%s %d\n", what, *answer);
  } else {
    std::printf("%s none\n", what);
  }
}

}  // namespace

int main() {
  constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
  rankset::multiset values(1000);
  for (std::int32_t v : {30, 10, 10, largest}) values.insert(v);

  std::printf("size %zu\n", values.size());
  std::printf("rank(30) %zu\n", values.rank(30));  // the values below 30
  std::printf("kth(0) %d\n", values.kth(0));       // the smallest
  std::printf("count(10) %zu\n", values.count(10));
  print("successor(30)", values.successor(30));
  print("successor(largest)", values.successor(largest));
  print("predecessor(10)", values.predecessor(10));
  std::printf("in order");
  for (std::int32_t v : values) std::printf(" %d", v);
  std::printf("\n");
}
