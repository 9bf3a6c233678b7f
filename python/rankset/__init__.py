"""rankset: an ordered multiset of 32-bit signed integers.

    >>> import rankset
    >>> s = rankset.Multiset([30, 10, 10], capacity=1000)
    >>> s.bisect_left(30), s[0], s.count(10), s.successor(10), s.predecessor(10)
    (2, 10, 2, 30, None)
    >>> list(s.irange(5, 20))
    [10, 10]

Multiset holds true duplicates and answers rank (bisect_left), the k-th
smallest (s[k]), count, predecessor and successor in O(log n); its batch
calls answer many at once. FullError is raised when values do not fit in
its capacity. help(rankset.Multiset) tells the rest.
"""

from rankset._rankset import FullError, Multiset, MultisetIterator, __version__

__all__ = ["FullError", "Multiset", "MultisetIterator", "__version__"]
