"""This package's version, and the oldest manager it works with.

__version__ is the project's one version, the file VERSION at the top of the source tree;
the test python_client_version_matches fails when the two differ.
"""

__version__ = "1.1.0"

# Reasons in every invoke answer and batches of requests came with this manager.
MANAGER_MINIMUM = "1.1.0"


def parse_version(text):
    """(major, minor, patch) of "1.1.0"; None for a text that is not such a version."""
    parts = text.strip().split(".")
    if len(parts) != 3 or not all(p.isdigit() for p in parts):
        return None
    return tuple(int(p) for p in parts)
