"""Zips a folder reproducibly: the same files make the same zip, byte for byte.

    zip_site.py FOLDER ZIP TOP CHANGELOG_EPOCH

Every file of FOLDER goes into ZIP under the folder TOP/, in name order, with
the date SOURCE_DATE_EPOCH when it is set and CHANGELOG_EPOCH otherwise (in
UTC, as a zip's dates have no zone), mode 644 (755 for folders), and no
owner or extra fields.
"""

import os
import sys
import time
import zipfile


def main(folder, output, top, changelog_epoch):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", changelog_epoch))
    date = time.gmtime(max(epoch, 315532800))[:6]  # a zip's dates begin in 1980

    def entry(name, mode):
        info = zipfile.ZipInfo(name, date)
        info.create_system = 3  # Unix, so that the mode is read
        info.external_attr = mode << 16
        return info

    names = []
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        relative = os.path.relpath(base, folder)
        for name in files:
            names.append(os.path.normpath(os.path.join(relative, name)))
    names.sort()
    with zipfile.ZipFile(output + ".part", "w") as archive:
        folders = set()
        for name in names:
            parts = name.split(os.sep)
            for depth in range(len(parts)):
                inner = "/".join([top] + parts[:depth]) + "/"
                if inner not in folders:
                    folders.add(inner)
                    info = entry(inner, 0o40755)
                    archive.writestr(info, b"")
            info = entry("/".join([top] + parts), 0o100644)
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)
    os.replace(output + ".part", output)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
