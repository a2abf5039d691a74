"""The one exception of korvafile."""


class KorvaError(ValueError):
    """Input that cannot make a KORVA file, or a file that cannot be written or read."""
