"""The type stubs (_rankset.pyi) against the extension they describe: the
same names, and for every call the same parameters, in the same order,
with the same defaults, as the signatures the extension states."""

import ast
import pathlib
import re

import pytest

import rankset

STUBS = pathlib.Path(rankset._rankset.__file__).with_name("_rankset.pyi")


def stub_tree():
    return ast.parse(STUBS.read_text(), filename=str(STUBS))


def stub_classes():
    return {node.name: node for node in stub_tree().body if isinstance(node, ast.ClassDef)}


def stub_members(cls):
    names = {}
    for node in cls.body:
        if isinstance(node, ast.FunctionDef):
            names.setdefault(node.name, []).append(node)
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = []
    return names


def split_top_level(text):
    """Splits at the commas outside brackets."""
    parts, depth, current = [], 0, ""
    for c in text:
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        if c == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += c
    if current.strip():
        parts.append(current.strip())
    return parts


def runtime_parameters(function):
    """(name, default or None) of each parameter after self, from the signature in the docstring."""
    first = function.__doc__.splitlines()[0]
    match = re.fullmatch(rf"{function.__name__}\((.*)\) -> .*", first)
    assert match, first
    parameters = []
    for part in split_top_level(match.group(1))[1:]:
        name, _, rest = part.partition(":")
        default = rest.partition(" = ")[2] or None
        parameters.append((name.strip(), default))
    return parameters


def stub_parameters(node):
    args = node.args.args[1:]
    defaults = [None] * (len(args) - len(node.args.defaults)) + [ast.unparse(d) for d in node.args.defaults]
    return [(a.arg, d) for a, d in zip(args, defaults)]


def test_the_module_level_names():
    tree = stub_tree()
    stubbed = {node.name for node in tree.body if isinstance(node, ast.ClassDef)}
    stubbed |= {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    public = {name for name in vars(rankset._rankset) if not name.startswith("_")} | {"__version__"}
    assert stubbed == public == set(rankset.__all__)


def test_exceptions_derive_as_stated():
    assert [ast.unparse(b) for b in stub_classes()["FullError"].bases] == [rankset.FullError.__base__.__name__]


@pytest.mark.parametrize("cls", [rankset.Multiset, rankset.MultisetIterator], ids=lambda c: c.__name__)
def test_every_member_and_its_parameters(cls):
    members = stub_members(stub_classes()[cls.__name__])
    # The calls the extension binds, its properties and a __hash__ of None;
    # not the slot that refuses to make an iterator.
    bound = (type(rankset.Multiset.add), property, type(None))
    defined = {name for name, value in vars(cls).items() if isinstance(value, bound)}
    assert set(members) == defined
    for name, nodes in members.items():
        value = vars(cls)[name]
        if not callable(value) or any(isinstance(d, ast.Name) and d.id == "property" for n in nodes
                                      for d in n.decorator_list):
            continue
        expected = runtime_parameters(value)
        for node in nodes:  # each overload takes the same parameters
            assert stub_parameters(node) == expected, name
