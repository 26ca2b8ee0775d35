# A screenshot taken as a binary PPM: its width, height and RGB bytes, row by row.
import re


def load(path):
    data = open(path, 'rb').read()
    # P6 header: magic, width, height, maxval, each followed by one whitespace.
    m = re.match(rb'P6\s+(\d+)\s+(\d+)\s+(\d+)\s', data)
    return int(m.group(1)), int(m.group(2)), data[m.end():]
