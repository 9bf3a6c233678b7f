"""What the tests of the package rankset share."""

INT_MIN = -(2**31)
INT_MAX = 2**31 - 1


class Index:
    """An integer by __index__ alone, as NumPy's integers and other int-likes are."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value

    def __repr__(self):
        return f"Index({self.value})"


class BrokenIndex:
    """An __index__ that fails: its error is the caller's to see."""

    def __index__(self):
        raise ZeroDivisionError("broken __index__")

    def __repr__(self):
        return "BrokenIndex()"
