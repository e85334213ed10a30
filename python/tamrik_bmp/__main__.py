"""python -m tamrik_bmp info FILE...: what each file's headers say, or why
they are refused. Exit status 0 when every file was described, 1 otherwise."""

import argparse
import sys

import tamrik_bmp


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python -m tamrik_bmp")
    commands = parser.add_subparsers(dest="command", required=True)
    info = commands.add_parser("info", help="show the headers of BMP files")
    info.add_argument("files", nargs="+", metavar="FILE")
    args = parser.parse_args(argv)
    status = 0
    for name in args.files:
        try:
            i = tamrik_bmp.read_info(name)
        except (tamrik_bmp.BmpError, OSError) as error:
            print(error, file=sys.stderr)
            status = 1
            continue
        print(f"{name}: {i.width} x {i.height}, {i.bit_depth} bits, compression {i.compression}, "
              f"{i.header_size}-byte {i.header_kind} header{', top-down' if i.top_down else ''}"
              f"{', with alpha' if i.has_alpha else ''}, {i.dpi[0]} x {i.dpi[1]} dpi")
    return status


if __name__ == "__main__":
    sys.exit(main())
