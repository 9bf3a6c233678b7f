"""Every call of rankset.Multiset against a sorted list, in sequences that
Hypothesis chooses: a store of 8 values, so that it is often full, over a
few values near 0 and the extremes, so that copies are common; with
iterators started and advanced between the changes, the refused values of
every kind, and copies that carry on in the store's place."""

import array
import bisect
import copy
import operator
import pickle

import pytest
from hypothesis import HealthCheck, settings
from hypothesis import strategies as st
from hypothesis.stateful import RuleBasedStateMachine, invariant, precondition, rule

import rankset
from support import INT_MAX, INT_MIN

CAPACITY = 8

values = st.one_of(st.integers(-3, 3), st.sampled_from([INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX]))
bounds = st.one_of(st.none(), values)
indexes = st.integers(-CAPACITY - 2, CAPACITY + 1)
bad_values = st.one_of(
    st.tuples(st.floats(allow_nan=True) | st.text(max_size=2) | st.none(), st.just(TypeError)),
    st.tuples(st.integers(INT_MAX + 1, 2**70) | st.integers(-(2**70), INT_MIN - 1), st.just(OverflowError)),
)
copies = st.sampled_from(["copy", "deepcopy", "pickle", "repr"])

VALUE_CALLS = ["add", "discard", "remove", "discard_all", "count", "bisect_left", "bisect_right", "predecessor",
               "successor"]
BATCH_CALLS = ["add_many", "rank_many", "count_many"]


class Tracked:
    """An iterator, its store, the values it has still to give, and whether it has ended or seen a change."""

    def __init__(self, it, store, rest):
        self.it, self.store, self.rest = it, store, rest
        self.changed = self.ended = False


class MultisetMachine(RuleBasedStateMachine):
    def __init__(self):
        super().__init__()
        self.s = rankset.Multiset(capacity=CAPACITY)
        self.ref = []
        self.iterators = []

    def changed(self):
        """The store changed: every iterator of it that has not ended raises from now on."""
        for t in self.iterators:
            if t.store is self.s and not t.ended:
                t.changed = True
                with pytest.raises(RuntimeError):
                    next(t.it)

    # --- Changes

    @rule(x=values)
    def add(self, x):
        if len(self.ref) == CAPACITY:
            with pytest.raises(rankset.FullError):
                self.s.add(x)
            return
        self.s.add(x)
        bisect.insort(self.ref, x)
        self.changed()

    @rule(xs=st.lists(values, max_size=CAPACITY // 2 + 1), how=st.sampled_from(["list", "array", "iterator"]))
    def add_many(self, xs, how):
        batch = {"list": xs, "array": array.array("i", xs), "iterator": iter(xs)}[how]
        if len(self.ref) + len(xs) > CAPACITY:
            with pytest.raises(rankset.FullError):
                self.s.add_many(batch)
            return
        self.s.add_many(batch)
        self.ref = sorted(self.ref + xs)
        if xs:
            self.changed()

    @rule(x=values)
    def remove(self, x):
        if x not in self.ref:
            with pytest.raises(ValueError):
                self.s.remove(x)
            return
        self.s.remove(x)
        self.ref.remove(x)
        self.changed()

    @rule(x=values)
    def discard(self, x):
        assert self.s.discard(x) is None
        if x in self.ref:
            self.ref.remove(x)
            self.changed()

    @rule(x=values)
    def discard_all(self, x):
        copies = self.ref.count(x)
        assert self.s.discard_all(x) == copies
        self.ref = [v for v in self.ref if v != x]
        if copies:
            self.changed()

    @precondition(lambda self: len(self.ref) >= CAPACITY // 2)
    @rule()
    def clear(self):
        self.s.clear()
        if self.ref:
            self.changed()
        self.ref = []

    @rule(call=st.sampled_from(VALUE_CALLS + BATCH_CALLS + ["kth_many", "irange", "in"]), bad=bad_values)
    def refused(self, call, bad):
        value, error = bad
        if call == "in":
            assert (value in self.s) is (value in self.ref)
        elif call == "irange":
            if value is not None:
                with pytest.raises(error):
                    self.s.irange(value, None)
        elif call == "kth_many":
            with pytest.raises(TypeError if error is TypeError else IndexError):
                self.s.kth_many([0, value])
        elif call in BATCH_CALLS:
            with pytest.raises(error):
                getattr(self.s, call)([0, value])
        else:
            with pytest.raises(error):
                getattr(self.s, call)(value)

    # --- Queries

    @rule(x=values)
    def queries(self, x):
        i, j = bisect.bisect_left(self.ref, x), bisect.bisect_right(self.ref, x)
        assert self.s.count(x) == j - i
        assert (x in self.s) is (i < j)
        assert self.s.bisect_left(x) == i
        assert self.s.bisect_right(x) == j
        assert self.s.predecessor(x) == (self.ref[i - 1] if i > 0 else None)
        assert self.s.successor(x) == (self.ref[j] if j < len(self.ref) else None)

    @rule(k=indexes)
    def index(self, k):
        if -len(self.ref) <= k < len(self.ref):
            assert self.s[k] == self.ref[k]
        else:
            with pytest.raises(IndexError):
                self.s[k]

    @rule(key=st.slices(CAPACITY + 2))
    def slice(self, key):
        assert self.s[key] == self.ref[key]

    @rule(lo=bounds, hi=bounds)
    def irange(self, lo, hi):
        expected = [v for v in self.ref if (lo is None or lo <= v) and (hi is None or v <= hi)]
        assert list(self.s.irange(lo, hi)) == expected

    @rule(xs=st.lists(values, max_size=CAPACITY))
    def batch_queries(self, xs):
        assert list(self.s.rank_many(xs)) == [bisect.bisect_left(self.ref, x) for x in xs]
        assert list(self.s.count_many(xs)) == [self.ref.count(x) for x in xs]

    @rule(ks=st.lists(indexes, max_size=CAPACITY))
    def kth_many(self, ks):
        if all(0 <= k < len(self.ref) for k in ks):
            assert list(self.s.kth_many(ks)) == [self.ref[k] for k in ks]
        else:
            with pytest.raises(IndexError):
                self.s.kth_many(ks)

    # --- Iterators

    @rule(lo=bounds, hi=bounds, ranged=st.booleans())
    def start_iterator(self, lo, hi, ranged):
        if ranged:
            it = self.s.irange(lo, hi)
            rest = [v for v in self.ref if (lo is None or lo <= v) and (hi is None or v <= hi)]
        else:
            it, rest = iter(self.s), list(self.ref)
        self.iterators.append(Tracked(it, self.s, rest))

    @precondition(lambda self: self.iterators)
    @rule(which=st.integers(0, 1000))
    def advance_iterator(self, which):
        t = self.iterators[which % len(self.iterators)]
        if t.changed:
            with pytest.raises(RuntimeError):
                next(t.it)
        elif t.ended or not t.rest:
            with pytest.raises(StopIteration):
                next(t.it)
            t.ended = True
        else:
            assert next(t.it) == t.rest.pop(0)

    # --- Copies

    @rule(how=copies)
    def carry_on_with_a_copy(self, how):
        if how == "copy":
            c = copy.copy(self.s)
        elif how == "deepcopy":
            c = copy.deepcopy(self.s)
        elif how == "pickle":
            c = pickle.loads(pickle.dumps(self.s))
        else:
            c = eval(repr(self.s), {"Multiset": rankset.Multiset})
        assert c == self.s
        assert c.capacity == CAPACITY
        self.s = c

    @invariant()
    def iterators_have_what_is_left(self):
        """Nothing but a change stops an iterator: what it has left is its length hint."""
        for t in self.iterators:
            assert operator.length_hint(t.it) == (0 if t.changed or t.ended else len(t.rest))

    @invariant()
    def agrees(self):
        assert list(self.s) == self.ref
        assert len(self.s) == len(self.ref)
        assert repr(self.s) == f"Multiset({self.ref}, capacity={CAPACITY})"
        assert self.s.check()


# The same sequences on every run, none kept between runs, and no limit of
# time: a loaded machine only makes them slower.
MultisetMachine.TestCase.settings = settings(
    max_examples=150, stateful_step_count=40, deadline=None, derandomize=True, database=None,
    suppress_health_check=[HealthCheck.too_slow]
)
TestMultiset = MultisetMachine.TestCase
