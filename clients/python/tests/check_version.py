"""Fails when the package's version differs from the project's, the file VERSION.

    python3 check_version.py PATH/TO/VERSION
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import kv5manager  # noqa: E402


def main():
    with open(sys.argv[1], encoding="ascii") as f:
        project = f.readline().strip()
    if kv5manager.__version__ != project:
        print(f"kv5manager.__version__ is {kv5manager.__version__}, VERSION says {project}: "
              "change kv5manager/version.py")
        return 1
    if kv5manager.version.parse_version(kv5manager.MANAGER_MINIMUM) > \
            kv5manager.version.parse_version(project):
        print(f"the package asks for a manager {kv5manager.MANAGER_MINIMUM}, newer than itself")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
