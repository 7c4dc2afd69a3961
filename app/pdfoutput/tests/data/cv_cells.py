#!/usr/bin/env python3
"""Counts the ruled cells of page images with OpenCV, as an outside check.

Usage: cv_cells.py IMAGE...    prints one count per image
       cv_cells.py --time N IMAGE   prints the median seconds of N runs of the
                                    pipeline on the image (decoded once in colour,
                                    on one thread; each run starts from the colour
                                    pixels and turns them grey inside its clock, as
                                    the detector does) and the count

The rules are kept by an adaptive threshold and an opening with long
horizontal and vertical kernels (text and specks go), their ends taken back
by a dilation along them; the cells are the
holes of the rules: the contours of the hierarchy whose parent is an
outermost contour, with sides of at least MIN_SIDE pixels. Exit status 77
when OpenCV is missing.
"""
import sys
import time

try:
    import cv2
except ImportError:
    sys.exit(77)

MIN_SIDE = 12


def cells(grey):
    binary = cv2.adaptiveThreshold(grey, 255, cv2.ADAPTIVE_THRESH_MEAN_C, cv2.THRESH_BINARY_INV, 31, 15)
    length = max(40, min(grey.shape) // 40)
    horizontal = cv2.morphologyEx(binary, cv2.MORPH_OPEN, cv2.getStructuringElement(cv2.MORPH_RECT, (length, 1)))
    vertical = cv2.morphologyEx(binary, cv2.MORPH_OPEN, cv2.getStructuringElement(cv2.MORPH_RECT, (1, length)))
    # A skewed thin rule steps sideways: the opening drops the short pieces at
    # its ends, which a dilation along the rule (and a pixel across) within
    # the binary image takes back.
    horizontal = cv2.bitwise_and(binary, cv2.dilate(horizontal, cv2.getStructuringElement(cv2.MORPH_RECT, (length, 3))))
    vertical = cv2.bitwise_and(binary, cv2.dilate(vertical, cv2.getStructuringElement(cv2.MORPH_RECT, (3, length))))
    rules = cv2.dilate(cv2.bitwise_or(horizontal, vertical), cv2.getStructuringElement(cv2.MORPH_RECT, (3, 3)))
    contours, hierarchy = cv2.findContours(rules, cv2.RETR_TREE, cv2.CHAIN_APPROX_SIMPLE)
    if hierarchy is None:
        return 0
    links = hierarchy[0]
    count = 0
    for k, c in enumerate(contours):
        parent = links[k][3]
        if parent < 0 or links[parent][3] >= 0:
            continue
        _, _, w, h = cv2.boundingRect(c)
        if w >= MIN_SIDE and h >= MIN_SIDE:
            count += 1
    return count


def main():
    args = sys.argv[1:]
    if args[:1] == ["--time"]:
        runs, path = int(args[1]), args[2]
        cv2.setNumThreads(1)
        colour = cv2.imread(path, cv2.IMREAD_COLOR)
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            n = cells(cv2.cvtColor(colour, cv2.COLOR_BGR2GRAY))
            times.append(time.perf_counter() - start)
        times.sort()
        print("%.6f %d" % (times[len(times) // 2], n))
        return
    for path in args:
        grey = cv2.imread(path, cv2.IMREAD_GRAYSCALE)
        if grey is None:
            sys.exit("cannot read " + path)
        print(cells(grey))


if __name__ == "__main__":
    main()
