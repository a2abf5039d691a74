# Plain setuptools, no pyproject.toml: pip builds the package with the setuptools already
# installed, so "pip install ./python" needs no network.
from setuptools import setup

setup()
