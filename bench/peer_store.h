// What every peer's store answers, shared by the peer programs (through
// peer_loop.h) and by the library benchmark, which times the same store
// classes call by call.
//
// A store provides insert, remove, rank, kth, predecessor, successor and
// count with the filter's answers, including those at the edges:
//   rank(x): 1 + the values stored below x;
//   kth(k):  k <= 0 gives the smallest stored value, k beyond the stored
//            count gives `no_answer`;
//   predecessor(x): with nothing stored below x, the smallest stored value;
//   successor(x):   with nothing above x, `no_answer`; for x = 2147483647 the
//            search starts from -2147483648, so the smallest stored value;
//   count(x): the copies of x stored (no op of the filter asks it; the
//            library benchmark does);
//   on an empty store kth, predecessor and successor give `no_answer` and rank
//   gives 1.
#pragma once

#include <cstdint>

namespace rankset {

inline constexpr int32_t no_answer = 2147483647;

}  // namespace rankset
