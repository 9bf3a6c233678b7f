"""rankset.Multiset's single calls: construction, changes, queries, indexing,
iteration, equality, copies, pickles and reprs, with every error they raise."""

import bisect
import copy
import decimal
import doctest
import fractions
import gc
import operator
import os
import pathlib
import pickle

import pytest

import rankset
from support import INT_MAX, INT_MIN, BrokenIndex, Index

# The fixture's values in order: duplicates and both extremes.
HELD = [INT_MIN, -5, 0, 0, 7, INT_MAX]


@pytest.fixture
def s():
    """The values of HELD, given out of order, with room for two more."""
    return rankset.Multiset([7, 0, INT_MAX, -5, 0, INT_MIN], capacity=8)


# --- The package


def test_version_is_the_projects():
    expected = os.environ.get("RANKSET_VERSION")
    if expected is None:
        pytest.skip("RANKSET_VERSION is set by CTest")
    assert rankset.__version__ == expected


def test_package_is_the_build_trees_typed_package():
    package = pathlib.Path(rankset.__file__).parent
    if "RANKSET_PACKAGE_DIR" in os.environ:
        assert package == pathlib.Path(os.environ["RANKSET_PACKAGE_DIR"])
    assert pathlib.Path(rankset._rankset.__file__).parent == package
    assert (package / "py.typed").is_file()
    assert (package / "_rankset.pyi").is_file()


def test_exports():
    assert sorted(rankset.__all__) == ["FullError", "Multiset", "MultisetIterator", "__version__"]
    assert issubclass(rankset.FullError, RuntimeError)
    for cls in (rankset.Multiset, rankset.MultisetIterator, rankset.FullError):
        assert cls.__module__ == "rankset"
        assert repr(cls) == f"<class 'rankset.{cls.__name__}'>"


@pytest.mark.parametrize("run", [lambda: doctest.testmod(rankset),
                                 lambda: doctest.testfile(str(pathlib.Path(__file__).parents[1] / "README.md"),
                                                          module_relative=False)],
                         ids=["the package's docstring", "python/README.md"])
def test_the_documented_examples(run):
    failed, attempted = run()
    assert attempted > 0 and failed == 0


def test_classes_are_final_and_iterators_come_from_a_multiset():
    with pytest.raises(TypeError):

        class Derived(rankset.Multiset):
            pass

    with pytest.raises(TypeError):
        rankset.MultisetIterator()


# --- Construction


@pytest.mark.parametrize(
    "iterable, expected",
    [
        ([], []),
        ([3, 1, 2, 1], [1, 1, 2, 3]),
        ((x for x in [5, -1, 5]), [-1, 5, 5]),
        (range(3), [0, 1, 2]),
        ({7: "a", -7: "b"}, [-7, 7]),
        (rankset.Multiset([2, 2, 1]), [1, 2, 2]),
        ([True, False, Index(9)], [0, 1, 9]),
        ([INT_MAX, INT_MIN], [INT_MIN, INT_MAX]),
    ],
    ids=["empty", "list", "generator", "range", "dict", "multiset", "int-likes", "extremes"],
)
def test_holds_the_values_of_its_iterable(iterable, expected):
    s = rankset.Multiset(iterable, capacity=16)
    assert list(s) == expected
    assert len(s) == len(expected)
    assert bool(s) == bool(expected)


def test_defaults():
    s = rankset.Multiset()
    assert (list(s), len(s), s.capacity) == ([], 0, 16777216)


def test_arguments_by_position_and_by_keyword():
    assert rankset.Multiset([2, 1], 4).capacity == 4
    s = rankset.Multiset(capacity=3, iterable=[9])
    assert (list(s), s.capacity) == ([9], 3)


@pytest.mark.parametrize("capacity", [1, 16, 1073741822, True, Index(5)])
def test_capacity_from_1_to_1073741822(capacity):
    assert rankset.Multiset(capacity=capacity).capacity == operator.index(capacity)


@pytest.mark.parametrize(
    "capacity, error",
    [
        (0, ValueError),
        (-1, ValueError),
        (1073741823, ValueError),
        (2**64, ValueError),
        (-(2**100), ValueError),
        (False, ValueError),
        (16.0, TypeError),
        ("16", TypeError),
        (None, TypeError),
    ],
)
def test_capacity_outside_the_range_or_not_an_integer(capacity, error):
    with pytest.raises(error, match="capacity"):
        rankset.Multiset([1], capacity=capacity)


def test_more_values_than_the_capacity():
    assert len(rankset.Multiset(range(4), capacity=4)) == 4
    with pytest.raises(rankset.FullError, match="5 values do not fit in a Multiset of capacity 4"):
        rankset.Multiset(range(5), capacity=4)


# --- Values: what counts as one, and what is refused


@pytest.mark.parametrize("given, value", [(True, 1), (False, 0), (Index(-3), -3), (INT_MIN, INT_MIN), (INT_MAX, INT_MAX)])
def test_values_are_ints_bools_and_int_likes(given, value):
    s = rankset.Multiset(capacity=2)
    s.add(given)
    assert list(s) == [value]
    assert type(s[0]) is int
    assert s.count(given) == 1


VALUE_CALLS = {
    "add": lambda s, x: s.add(x),
    "discard": lambda s, x: s.discard(x),
    "remove": lambda s, x: s.remove(x),
    "discard_all": lambda s, x: s.discard_all(x),
    "count": lambda s, x: s.count(x),
    "bisect_left": lambda s, x: s.bisect_left(x),
    "bisect_right": lambda s, x: s.bisect_right(x),
    "predecessor": lambda s, x: s.predecessor(x),
    "successor": lambda s, x: s.successor(x),
    "irange lo": lambda s, x: s.irange(x, None),
    "irange hi": lambda s, x: s.irange(None, x),
}

BAD_VALUES = [
    (1.5, TypeError, "not float"),
    (2.0, TypeError, "not float"),
    ("3", TypeError, "not str"),
    (None, TypeError, "not NoneType"),
    (b"1", TypeError, "not bytes"),
    (2**31, OverflowError, "2147483648 is outside the 32-bit signed range"),
    (INT_MIN - 1, OverflowError, "-2147483649 is outside the 32-bit signed range"),
    (2**100, OverflowError, "outside the 32-bit signed range"),
    (Index(2**31), OverflowError, "2147483648 is outside"),
    (BrokenIndex(), ZeroDivisionError, "broken __index__"),
]


# irange takes None for an open end.
BAD_VALUE_CALLS = [
    pytest.param(call, bad, error, message, id=f"{name}-{bad!r:.12}")
    for name, call in VALUE_CALLS.items()
    for bad, error, message in BAD_VALUES
    if not (name.startswith("irange") and bad is None)
]


@pytest.mark.parametrize("call, bad, error, message", BAD_VALUE_CALLS)
def test_bad_values_raise_and_change_nothing(s, call, bad, error, message):
    with pytest.raises(error, match=message):
        call(s, bad)
    assert list(s) == HELD


# --- Changes


@pytest.mark.parametrize(
    "call, result, after",
    [
        (lambda s: s.add(0), None, [INT_MIN, -5, 0, 0, 0, 7, INT_MAX]),
        (lambda s: s.add(INT_MIN), None, [INT_MIN, INT_MIN, -5, 0, 0, 7, INT_MAX]),
        (lambda s: s.remove(0), None, [INT_MIN, -5, 0, 7, INT_MAX]),
        (lambda s: s.remove(INT_MAX), None, [INT_MIN, -5, 0, 0, 7]),
        (lambda s: s.discard(0), None, [INT_MIN, -5, 0, 7, INT_MAX]),
        (lambda s: s.discard(1), None, HELD),
        (lambda s: s.discard_all(0), 2, [INT_MIN, -5, 7, INT_MAX]),
        (lambda s: s.discard_all(INT_MIN), 1, [-5, 0, 0, 7, INT_MAX]),
        (lambda s: s.discard_all(1), 0, HELD),
        (lambda s: s.clear(), None, []),
    ],
    ids=["add", "add min", "remove", "remove max", "discard", "discard absent", "discard_all", "discard_all min",
         "discard_all absent", "clear"],
)
def test_changes(s, call, result, after):
    assert call(s) == result
    assert list(s) == after
    assert s.capacity == 8
    assert s.check() is True


def test_remove_of_an_absent_value(s):
    with pytest.raises(ValueError, match=r"Multiset.remove\(x\): x not in Multiset"):
        s.remove(1)
    assert list(s) == HELD


def test_full_store_refuses_a_value_until_one_goes():
    s = rankset.Multiset([1, 2], capacity=2)
    with pytest.raises(rankset.FullError, match="full: it holds its capacity of 2 values") as caught:
        s.add(3)
    assert isinstance(caught.value, RuntimeError)
    assert list(s) == [1, 2]
    s.discard(1)
    s.add(3)
    assert list(s) == [2, 3]


def test_cleared_store_keeps_its_capacity(s):
    s.clear()
    s.add_many(range(8))
    assert len(s) == 8
    with pytest.raises(rankset.FullError):
        s.add(8)


# --- Queries


def expected_answers(held, x):
    i, j = bisect.bisect_left(held, x), bisect.bisect_right(held, x)
    return {
        "count": j - i,
        "contains": i < j,
        "bisect_left": i,
        "bisect_right": j,
        "predecessor": held[i - 1] if i > 0 else None,
        "successor": held[j] if j < len(held) else None,
    }


@pytest.mark.parametrize(
    "held",
    [[], [5], [0, 0, 0], HELD, sorted(list(range(-20, 20, 3)) * 2)],
    ids=["empty", "one", "copies", "extremes", "spread"],
)
def test_queries_answer_as_a_sorted_list(held):
    s = rankset.Multiset(held, capacity=64)
    probes = sorted({INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX, 0} | {v + d for v in held for d in (-1, 0, 1)
                                                                       if INT_MIN <= v + d <= INT_MAX})
    for x in probes:
        got = {
            "count": s.count(x),
            "contains": x in s,
            "bisect_left": s.bisect_left(x),
            "bisect_right": s.bisect_right(x),
            "predecessor": s.predecessor(x),
            "successor": s.successor(x),
        }
        assert got == expected_answers(held, x), x


class IntOnConversion:
    """int() of it works, but it equals nothing."""

    def __int__(self):
        return 0


class FailingConversion:
    def __int__(self):
        raise ZeroDivisionError("broken __int__")


@pytest.mark.parametrize(
    "x, expected",
    [
        (0, True),
        (1, False),
        (INT_MIN, True),
        (INT_MAX, True),
        (False, True),
        (True, False),
        (Index(7), True),
        (0.0, True),
        (-5.0, True),
        (float(INT_MAX), True),
        (7.5, False),
        (float("nan"), False),
        (float("inf"), False),
        (decimal.Decimal(7), True),
        (decimal.Decimal("7.5"), False),
        (fractions.Fraction(14, 2), True),
        ("0", False),
        ("a", False),
        (b"0", False),
        (None, False),
        ([0], False),
        (IntOnConversion(), False),
        (2**31, False),
        (INT_MIN - 1, False),
        (2**100, False),
        (float(2**31), False),
    ],
    ids=repr,
)
def test_in_is_what_it_is_for_a_list_and_never_raises_for_a_value(s, x, expected):
    assert (x in s) is expected
    assert (x not in s) is not expected


def test_in_passes_on_the_errors_of_an_objects_own_conversion(s):
    with pytest.raises(ZeroDivisionError):
        BrokenIndex() in s
    with pytest.raises(ZeroDivisionError):
        FailingConversion() in s


# --- Indexing


@pytest.mark.parametrize("k", range(-6, 6))
def test_index_from_either_end(s, k):
    assert s[k] == HELD[k]


def test_int_likes_index(s):
    assert (s[Index(1)], s[True], s[Index(-1)]) == (-5, -5, INT_MAX)


@pytest.mark.parametrize("k", [6, -7, 2**63, -(2**63), 2**100])
def test_index_out_of_range(s, k):
    with pytest.raises(IndexError):
        s[k]


def test_an_empty_store_has_no_index():
    for k in (0, -1):
        with pytest.raises(IndexError, match="Multiset index out of range"):
            rankset.Multiset(capacity=1)[k]


@pytest.mark.parametrize("k", [1.0, "0", None, [0]])
def test_index_of_a_type_lists_refuse(s, k):
    with pytest.raises(TypeError, match="Multiset indices must be integers or slices"):
        s[k]


@pytest.mark.parametrize(
    "key",
    [
        slice(None),
        slice(1, 3),
        slice(None, None, -1),
        slice(None, None, 2),
        slice(-2, None),
        slice(5, 1),
        slice(5, 1, -2),
        slice(1, -1, 2),
        slice(None, None, -4),
        slice(100, None),
        slice(-100, 100),
        slice(Index(1), Index(4)),
    ],
    ids=repr,
)
def test_slices_are_lists_as_a_lists_slices(s, key):
    got = s[key]
    assert type(got) is list
    assert got == HELD[key]


@pytest.mark.parametrize("key, error", [(slice(None, None, 0), ValueError), (slice("a", None), TypeError)], ids=repr)
def test_slices_that_lists_refuse(s, key, error):
    with pytest.raises(error):
        s[key]


# --- Ranges of values


@pytest.mark.parametrize(
    "lo, hi, expected",
    [
        (0, 0, [0, 0]),
        (-5, 7, [-5, 0, 0, 7]),
        (-4, 6, [0, 0]),
        (1, 6, []),
        (7, -5, []),
        (None, None, HELD),
        (None, 0, [INT_MIN, -5, 0, 0]),
        (0, None, [0, 0, 7, INT_MAX]),
        (INT_MIN, INT_MIN, [INT_MIN]),
        (INT_MAX, INT_MAX, [INT_MAX]),
        (INT_MIN, INT_MAX, HELD),
        (Index(-5), True, [-5, 0, 0]),
    ],
)
def test_irange_from_lo_to_hi_inclusive(s, lo, hi, expected):
    assert operator.length_hint(s.irange(lo, hi)) == len(expected)
    assert list(s.irange(lo, hi)) == expected


def test_irange_by_keyword(s):
    assert list(s.irange(hi=-5)) == [INT_MIN, -5]
    assert list(s.irange(lo=7)) == [7, INT_MAX]
    assert list(s.irange(lo=-5, hi=0)) == [-5, 0, 0]


# --- Iteration


ITERATORS = {"iter": iter, "irange": lambda s: s.irange(-5, 7)}


@pytest.mark.parametrize("make", ITERATORS.values(), ids=ITERATORS.keys())
def test_iterators_go_up_and_stay_exhausted(s, make):
    expected = [v for v in HELD if -5 <= v <= 7] if make is not iter else HELD
    it = make(s)
    assert iter(it) is it
    assert operator.length_hint(it) == len(expected)
    assert next(it) == expected[0]
    assert operator.length_hint(it) == len(expected) - 1
    assert list(it) == expected[1:]
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(it)
    s.add(1)  # a change after the end is no change during iteration
    with pytest.raises(StopIteration):
        next(it)
    assert operator.length_hint(it) == 0


def test_reversed(s):
    assert list(reversed(s)) == HELD[::-1]


def test_iterator_keeps_its_store():
    it = iter(rankset.Multiset([2, 1]))
    gc.collect()
    assert list(it) == [1, 2]


CHANGING = {
    "add": lambda s: s.add(1),
    "add_many": lambda s: s.add_many([1]),
    "remove": lambda s: s.remove(7),
    "discard": lambda s: s.discard(0),
    "discard_all": lambda s: s.discard_all(0),
    "clear": lambda s: s.clear(),
    "add, discard": lambda s: (s.add(1), s.discard(1)),
}

UNCHANGING = {
    "discard absent": lambda s: s.discard(1),
    "discard_all absent": lambda s: s.discard_all(1),
    "add_many empty": lambda s: s.add_many([]),
    "add_many that does not fit": lambda s: pytest.raises(rankset.FullError, s.add_many, [1, 2, 3]),
    "remove absent": lambda s: pytest.raises(ValueError, s.remove, 1),
    "add refused": lambda s: pytest.raises(TypeError, s.add, 1.5),
    "queries": lambda s: (s.count(0), 0 in s, s[2], s[1:3], s.bisect_left(0), s.bisect_right(0), s.predecessor(0),
                          s.successor(0), list(s.irange(0, 0)), list(s), s.check(), repr(s), s == s),
    "batch queries": lambda s: (s.rank_many([0]), s.count_many([0]), s.kth_many([0])),
    "copies": lambda s: (copy.copy(s), copy.deepcopy(s), pickle.dumps(s)),
}


@pytest.mark.parametrize("make", ITERATORS.values(), ids=ITERATORS.keys())
@pytest.mark.parametrize("change", CHANGING.values(), ids=CHANGING.keys())
def test_a_change_during_iteration_raises(s, make, change):
    it = make(s)
    next(it)
    change(s)
    for _ in range(2):
        with pytest.raises(RuntimeError, match="Multiset changed during iteration"):
            next(it)
    assert operator.length_hint(it) == 0


@pytest.mark.parametrize("make", ITERATORS.values(), ids=ITERATORS.keys())
@pytest.mark.parametrize("call", UNCHANGING.values(), ids=UNCHANGING.keys())
def test_calls_that_change_nothing_leave_iterators_going(s, make, call):
    expected = list(make(s))
    it = make(s)
    first = next(it)
    call(s)
    assert [first] + list(it) == expected


def test_a_change_before_the_first_value_raises():
    s = rankset.Multiset(capacity=2)
    it = iter(s)
    s.add(1)
    with pytest.raises(RuntimeError):
        next(it)


def test_refused_adds_to_a_full_store_leave_iterators_going():
    s = rankset.Multiset([1, 2, 3], capacity=3)
    it = iter(s)
    assert next(it) == 1
    with pytest.raises(rankset.FullError):
        s.add(4)
    assert next(it) == 2
    with pytest.raises(rankset.FullError):
        s.add_many([4])
    assert list(it) == [3]


def test_clearing_an_empty_store_leaves_iterators_going():
    s = rankset.Multiset(capacity=3)
    it = iter(s)
    s.clear()
    assert list(it) == []


# --- Equality, copies, pickles, reprs


@pytest.mark.parametrize(
    "a, b, equal",
    [
        (rankset.Multiset([1, 2, 2], capacity=3), rankset.Multiset([2, 1, 2], capacity=100), True),
        (rankset.Multiset(capacity=1), rankset.Multiset(capacity=2), True),
        (rankset.Multiset([1, 2]), rankset.Multiset([1, 2, 2]), False),
        (rankset.Multiset([1, 2]), rankset.Multiset([1, 3]), False),
        (rankset.Multiset([1]), [1], False),
        (rankset.Multiset([1]), 1, False),
    ],
    ids=["capacities differ", "empty", "a copy more", "a value differs", "list", "int"],
)
def test_equality_is_of_values(a, b, equal):
    assert (a == b) is equal
    assert (b == a) is equal
    assert (a != b) is not equal


def test_unhashable(s):
    with pytest.raises(TypeError, match="unhashable"):
        hash(s)


DUPLICATES = {"copy": copy.copy, "deepcopy": copy.deepcopy}
for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
    DUPLICATES[f"pickle {protocol}"] = lambda s, p=protocol: pickle.loads(pickle.dumps(s, protocol=p))


@pytest.mark.parametrize("duplicate", DUPLICATES.values(), ids=DUPLICATES.keys())
def test_copies_are_equal_independent_and_keep_the_capacity(s, duplicate):
    c = duplicate(s)
    assert type(c) is rankset.Multiset
    assert (list(c), c.capacity) == (HELD, 8)
    c.add(1)
    s.discard_all(0)
    assert list(s) == [INT_MIN, -5, 7, INT_MAX]
    assert list(c) == [INT_MIN, -5, 0, 0, 1, 7, INT_MAX]
    c.add(2)
    with pytest.raises(rankset.FullError):
        c.add(3)
    assert c.check()


def test_deepcopy_keeps_one_copy_of_one_store(s):
    a, b = copy.deepcopy([s, s])
    assert a is b and a is not s


@pytest.mark.parametrize(
    "s, text",
    [
        (rankset.Multiset(capacity=16), "Multiset([], capacity=16)"),
        (rankset.Multiset([2, 1, 2], capacity=16), "Multiset([1, 2, 2], capacity=16)"),
        (rankset.Multiset([INT_MAX, INT_MIN], capacity=2), "Multiset([-2147483648, 2147483647], capacity=2)"),
        (rankset.Multiset(range(100), capacity=200), f"Multiset({list(range(100))}, capacity=200)"),
    ],
    ids=["empty", "copies", "extremes", "100 values"],
)
def test_repr_evaluates_to_an_equal_store(s, text):
    assert repr(s) == str(s) == text
    again = eval(text, {"Multiset": rankset.Multiset})
    assert again == s and again.capacity == s.capacity


def test_repr_of_more_than_100_values_shows_the_first_100():
    s = rankset.Multiset(range(1000, 0, -1), capacity=1000)
    assert repr(s) == "Multiset([" + ", ".join(map(str, range(1, 101))) + ", ...], capacity=1000)"
