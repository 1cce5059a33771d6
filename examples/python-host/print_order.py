#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A host in Python: prints work orders at once, through the module ostrivan beside it.

    print_order.py [--library PATH] [--udl FILE] INI-FILE ID [ID ...]

Where the pages go is the library's OSTRIVAN_PRINTER setting (a CUPS queue, or a path ending in
.pdf). Exit status 1 when an order failed.
"""
import argparse
import sys

import ostrivan


def main():
    parser = argparse.ArgumentParser(description="打印维修派工单 (libOstrivan)")
    parser.add_argument("--library", help="libOstrivan.so.1 to load (default: the installed one)")
    parser.add_argument("--udl", default="", help="the data link file of the template route")
    parser.add_argument("ini", help="the INI file with the route switch")
    parser.add_argument("ids", nargs="+", help="work-order ids")
    options = parser.parse_args()

    library = ostrivan.Library(options.library)
    failed = 0
    for maintain_id in options.ids:
        try:
            print(f"{maintain_id}: {library.print_order(maintain_id, options.ini, options.udl)}")
        except ostrivan.OstrivanError as error:
            print(f"{maintain_id}: {error}", file=sys.stderr)
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
