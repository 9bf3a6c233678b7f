"""The batch calls (add_many, rank_many, count_many, kth_many and the
constructor's iterable) over every kind of buffer and iterable they read,
their errors, and that a batch that fails changes nothing."""

import array
import bisect
import random

import pytest

import rankset
from support import INT_MAX, INT_MIN, BrokenIndex, Index

try:
    import numpy as np
except ImportError:
    np = None

needs_numpy = pytest.mark.skipif(np is None, reason="NumPy is not installed (Debian: python3-numpy)")

# Values in the range of every signed format, and of every unsigned one.
SIGNED = [5, -3, 5, 0, 9, -3, 5, -128, 127]
UNSIGNED = [5, 0, 9, 5, 255, 0, 1]


def unaligned_int32(values):
    """int32 at an odd address: read by copying, not where they lie."""
    raw = bytearray(1) + array.array("i", values).tobytes()
    return memoryview(raw)[1:].cast("i")


def strided(values):
    """Every other int32 of a buffer twice as long."""
    doubled = array.array("i", [v for v in values for _ in range(2)])
    return memoryview(doubled)[::2]


def numpy_kind(dtype, step=1):
    def make(values):
        if step == -1:
            return np.array(values[::-1], dtype=dtype)[::-1]
        if step == 2:
            return np.array([v for v in values for _ in range(2)], dtype=dtype)[::2]
        return np.array(values, dtype=dtype)

    return make


# The kinds of batch: (name, values they take, make a batch of the values).
KINDS = [
    ("list", SIGNED, list),
    ("tuple", SIGNED, tuple),
    ("iterator", SIGNED, iter),
    ("int-likes", SIGNED, lambda v: [Index(x) for x in v]),
    ("bools", [1, 0, 1], lambda v: [bool(x) for x in v]),
    ("bytes", UNSIGNED, bytes),
    ("bytearray", UNSIGNED, bytearray),
    ("memoryview int32", SIGNED, lambda v: memoryview(array.array("i", v))),
    ("read-only memoryview", SIGNED, lambda v: memoryview(array.array("i", v)).toreadonly()),
    ("strided memoryview", SIGNED, strided),
    ("unaligned int32", SIGNED, unaligned_int32),
    ("bool memoryview", [1, 0, 1], lambda v: memoryview(bytes(v)).cast("?")),
]
KINDS += [(f"array {code}", SIGNED, lambda v, c=code: array.array(c, v)) for code in "bhilq"]
KINDS += [(f"array {code}", UNSIGNED, lambda v, c=code: array.array(c, v)) for code in "BHILQ"]
NUMPY_KINDS = [
    ("int32", SIGNED, numpy_kind("int32")),
    ("int32 strided", SIGNED, numpy_kind("int32", 2)),
    ("int32 reversed", SIGNED, numpy_kind("int32", -1)),
    ("int32 big-endian", SIGNED, numpy_kind(">i4")),
    ("int8", SIGNED, numpy_kind("int8")),
    ("int16", SIGNED, numpy_kind("int16")),
    ("int64", SIGNED, numpy_kind("int64")),
    ("uint8", UNSIGNED, numpy_kind("uint8")),
    ("uint32", UNSIGNED, numpy_kind("uint32")),
    ("uint64", UNSIGNED, numpy_kind("uint64")),
    ("bool", [1, 0, 1], numpy_kind("bool")),
]
BATCHES = [pytest.param(values, make, id=name) for name, values, make in KINDS]
BATCHES += [pytest.param(values, make, id=f"numpy {name}", marks=needs_numpy) for name, values, make in NUMPY_KINDS]

HELD = [INT_MIN, -3, 0, 5, 5, 127, INT_MAX]


@pytest.fixture
def s():
    """Copies, both extremes, and room for 16 more values."""
    return rankset.Multiset(HELD, capacity=len(HELD) + 16)


@pytest.mark.parametrize("values, make", BATCHES)
def test_every_kind_of_batch(s, values, make):
    assert list(rankset.Multiset(make(values), capacity=len(values))) == sorted(values)

    ranks = s.rank_many(make(values))
    counts = s.count_many(make(values))
    assert (ranks.typecode, counts.typecode) == ("q", "q")
    assert list(ranks) == [bisect.bisect_left(HELD, v) for v in values]
    assert list(counts) == [HELD.count(v) for v in values]

    s.add_many(make(values))
    assert list(s) == sorted(HELD + values)
    assert s.check()


@pytest.mark.parametrize("values, make", BATCHES)
def test_every_kind_of_index_batch(values, make):
    ks = [v % 128 for v in values]
    s = rankset.Multiset(range(0, 512, 2), capacity=256)
    got = s.kth_many(make(ks))
    assert got.typecode == "i"
    assert list(got) == [2 * k for k in ks]


def test_a_store_as_a_batch_of_its_own():
    s = rankset.Multiset([2, 1], capacity=4)
    s.add_many(s)
    assert list(s) == [1, 1, 2, 2]
    assert list(s.rank_many(s)) == [0, 0, 2, 2]


# Every call that takes a batch, on a store s and a batch b.
EVERY_BATCH_CALL = {
    "add_many": lambda s, b: s.add_many(b),
    "rank_many": lambda s, b: s.rank_many(b),
    "count_many": lambda s, b: s.count_many(b),
    "kth_many": lambda s, b: s.kth_many(b),
    "constructor": lambda s, b: rankset.Multiset(b, capacity=4),
}


@pytest.mark.parametrize("call", EVERY_BATCH_CALL.values(), ids=EVERY_BATCH_CALL.keys())
def test_empty_batches(call):
    result = call(rankset.Multiset(capacity=4), [])
    assert result is None or len(result) == 0


# --- Values a batch refuses

OUT_OF_RANGE = [
    pytest.param([1, 2**31], "2147483648 is outside", id="list"),
    pytest.param([1, Index(INT_MIN - 1)], "-2147483649 is outside", id="int-like"),
    pytest.param([1, 2**100], "the integer is outside", id="beyond 64 bits"),
    pytest.param(array.array("q", [1, 2**31]), "2147483648 is outside", id="array q"),
    pytest.param(array.array("q", [1, INT_MIN - 1]), "-2147483649 is outside", id="array q below"),
    pytest.param(array.array("I", [1, 2**31]), "2147483648 is outside", id="array I"),
    pytest.param(array.array("Q", [1, 2**64 - 1]), "the integer is outside", id="array Q"),
    pytest.param(lambda: np.array([1, 2**31], dtype="int64"), "2147483648 is outside", id="numpy int64",
                 marks=needs_numpy),
    pytest.param(lambda: np.array([1, 2**64 - 1], dtype="uint64"), "the integer is outside", id="numpy uint64",
                 marks=needs_numpy),
]

NOT_INTEGERS = [
    pytest.param([1, 1.5], TypeError, "not float", id="float"),
    pytest.param([1, "2"], TypeError, "not str", id="str"),
    pytest.param([1, None], TypeError, "not NoneType", id="None"),
    pytest.param([1, BrokenIndex()], ZeroDivisionError, "broken __index__", id="broken __index__"),
    pytest.param(array.array("d", [1.0, 2.0]), TypeError, "not float", id="array d"),
    pytest.param(memoryview(array.array("i", range(4))).cast("B").cast("i", (2, 2)), TypeError, "one-dimensional",
                 id="2-d memoryview"),
    pytest.param("12", TypeError, "not str", id="a str"),
    pytest.param(12, TypeError, "not iterable", id="an int"),
    pytest.param(None, TypeError, "not iterable", id="None alone"),
    pytest.param(lambda: np.array([1.0, 2.0]), TypeError, "not numpy.float64", id="numpy float64", marks=needs_numpy),
    pytest.param(lambda: np.zeros((2, 2), dtype="int32"), TypeError, "one-dimensional", id="numpy 2-d",
                 marks=needs_numpy),
]

VALUE_BATCH_CALLS = {
    "add_many": lambda s, b: s.add_many(b),
    "rank_many": lambda s, b: s.rank_many(b),
    "count_many": lambda s, b: s.count_many(b),
    "constructor": lambda s, b: rankset.Multiset(b, capacity=8),
}


def made(batch):
    return batch() if callable(batch) else batch


@pytest.mark.parametrize("call", VALUE_BATCH_CALLS.values(), ids=VALUE_BATCH_CALLS.keys())
@pytest.mark.parametrize("batch, message", OUT_OF_RANGE)
def test_values_out_of_range_raise_and_change_nothing(s, call, batch, message):
    with pytest.raises(OverflowError, match=message + r".*\(at position 1 of the batch\)"):
        call(s, made(batch))
    assert list(s) == HELD


@pytest.mark.parametrize("call", VALUE_BATCH_CALLS.values(), ids=VALUE_BATCH_CALLS.keys())
@pytest.mark.parametrize("batch, error, message", NOT_INTEGERS)
def test_values_that_are_not_integers_raise_and_change_nothing(s, call, batch, error, message):
    with pytest.raises(error, match=message):
        call(s, made(batch))
    assert list(s) == HELD


def test_an_iterators_own_error_passes_through_and_changes_nothing(s):
    def values():
        yield 1
        raise KeyError("the iterator's own")

    with pytest.raises(KeyError, match="the iterator's own"):
        s.add_many(values())
    assert list(s) == HELD


# --- add_many: all or none


def test_add_many_fills_the_store_or_adds_none():
    s = rankset.Multiset([4, 4], capacity=5)
    with pytest.raises(rankset.FullError, match="4 values do not fit in a Multiset of capacity 5 that holds 2: none"):
        s.add_many(array.array("i", [1, 2, 3, 9]))
    assert list(s) == [4, 4]
    s.add_many([3, 1, 2])
    assert list(s) == [1, 2, 3, 4, 4]
    s.add_many([])
    with pytest.raises(rankset.FullError):
        s.add_many([0])
    assert list(s) == [1, 2, 3, 4, 4]


def test_add_many_counts_the_room_once_its_values_are_read():
    """A batch's own iterator may change the store; the room is what is left after."""
    s = rankset.Multiset(capacity=4)

    def adding(values, extra):
        for v, e in zip(values, extra):
            s.add(e)
            yield v

    s.add_many(adding([1, 2], [100, 101]))
    assert list(s) == [1, 2, 100, 101]
    s.clear()
    s.add(0)
    with pytest.raises(rankset.FullError):
        s.add_many(adding([1, 2], [100, 101]))
    assert list(s) == [0, 100, 101]
    assert s.check()


# --- kth_many


@pytest.mark.parametrize(
    "ks, error, message",
    [
        ([0, 7], IndexError, "index 7 is out of range for a Multiset of 7 values: kth_many takes 0 <= k < len"),
        ([0, -1], IndexError, "index -1 is out of range"),
        ([0, 2**70], IndexError, "the index is out of range"),
        (array.array("q", [0, -2]), IndexError, "index -2 is out of range"),
        (array.array("Q", [0, 2**64 - 1]), IndexError, "the index is out of range"),
        ([0, 1.0], TypeError, "Multiset indices must be integers, not float"),
        ([0, "1"], TypeError, "not str"),
        ([0, None], TypeError, "not NoneType"),
    ],
)
def test_kth_many_refuses_indexes_outside_0_to_len(s, ks, error, message):
    with pytest.raises(error, match=message + r".*\(at position 1 of the batch\)"):
        s.kth_many(ks)
    with pytest.raises(ZeroDivisionError, match="broken __index__"):
        s.kth_many([0, BrokenIndex()])
    assert list(s) == HELD


def test_kth_many_checks_the_indexes_against_the_store_they_leave():
    """An index's own __index__ may empty the store: no index is then in range."""
    s = rankset.Multiset([1, 2, 3], capacity=3)

    class Clearing:
        def __index__(self):
            s.clear()
            return 0

    with pytest.raises(IndexError, match="index 0 is out of range for a Multiset of 0 values"):
        s.kth_many([0, Clearing()])


def test_kth_many_of_an_empty_store():
    s = rankset.Multiset(capacity=1)
    assert len(s.kth_many([])) == 0
    with pytest.raises(IndexError):
        s.kth_many([0])


# --- Buffers are let go


LETTING_GO_CALLS = dict(EVERY_BATCH_CALL,
                        full=lambda s, b: pytest.raises(rankset.FullError, rankset.Multiset, b, capacity=1))


@pytest.mark.parametrize("call", LETTING_GO_CALLS.values(), ids=LETTING_GO_CALLS.keys())
@pytest.mark.parametrize("code", ["i", "q"])
def test_buffers_are_released_after_the_call(call, code):
    batch = array.array(code, [0, 1])
    call(rankset.Multiset([5, 6], capacity=8), batch)
    batch.append(2)  # BufferError while an export is held
    assert list(batch) == [0, 1, 2]


def test_a_buffer_is_released_after_a_value_it_holds_is_refused():
    batch = array.array("q", [0, 2**31])
    with pytest.raises(OverflowError):
        rankset.Multiset(capacity=2).add_many(batch)
    batch.append(2)


# --- A store large enough for the batches' lockstep walks


def test_large_store_answers_as_a_sorted_list():
    rng = random.Random(7)
    held = sorted([rng.randint(-1000, 1000) for _ in range(30000)] + [INT_MIN, INT_MAX, INT_MAX])
    s = rankset.Multiset(held, capacity=len(held))
    probes = [rng.randint(-1100, 1100) for _ in range(5000)] + [INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1]
    ranks = [bisect.bisect_left(held, x) for x in probes]
    counts = [bisect.bisect_right(held, x) - bisect.bisect_left(held, x) for x in probes]
    for code in "iq":  # read where it lies, and converted
        batch = array.array(code, probes)
        assert list(s.rank_many(batch)) == ranks
        assert list(s.count_many(batch)) == counts
    ks = [rng.randrange(len(held)) for _ in range(5000)] + [0, len(held) - 1]
    for batch in (ks, array.array("Q", ks)):
        assert list(s.kth_many(batch)) == [held[k] for k in ks]
    assert s[::997] == held[::997]
    assert list(s) == held
