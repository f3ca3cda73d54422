#!/usr/bin/env python3
"""What a person would script instead of Vellinor's readers, over the same bytes.

Reads a main result page and a suggestion page of the given size from
vellinor-storefront --print-main-page/--print-suggestion-page and times, as the best
of several runs: one str.find pass for an absent marker (the script's own floor),
a str.find reader of the four trees, and, when lxml is installed, an HTML-parser
reader. Prints "figure milliseconds" lines.

  bench/peers.py STOREFRONT_PROGRAM BYTES
"""
import subprocess
import sys
import time


def page(program, option, size):
    return subprocess.run([program, option, str(size)], check=True,
                          stdout=subprocess.PIPE).stdout.decode("latin-1")


def between(text, first, last, start=0):
    i = text.find(first, start)
    if i < 0:
        return None, -1
    i += len(first)
    j = text.find(last, i)
    if j < 0:
        return None, -1
    return text[i:j], j


def labels(section):
    found, pos = [], 0
    while True:
        i = section.find("<label ", pos)
        if i < 0:
            break
        j = section.find(">", i + 7)
        k = section.find("</label>", j + 1) if j >= 0 else -1
        if k < 0:
            break
        found.append(section[j + 1:k])
        pos = k + 8
    return found


def price_of(element):
    span, _ = between(element, "<span ", "</span>")
    if span is None:
        return "Not found"
    return span[span.find(">") + 1:]


def find_reader(main, suggestion):
    trees = {"common": [], "international": [], "premium": [], "smart": []}
    section, _ = between(main, '<a href="javascript: checkHortDomains()', "</table>")
    pos = 0
    while section is not None:
        row, end = between(section, "<input ", "</label>", pos)
        if row is None:
            break
        domain, _ = between(row, 'value="', '"')
        price, _ = between(row, "$", "<")
        if price is None:
            price, _ = between(row, "&euro;", "<")
        separator = "- Already taken backorder ?: " if "backorder" in row else " - "
        trees["common"].append(f"{domain}{separator}{price}")
        pos = end + 8
    for key, start, end in (
            ("international", '<a class="subText" href="javascript: checkaltsDomains();">',
             '<input type="hidden" name="checkaltsStatus'),
            ("premium", '<a class="subText" href="javascript: checkpremBDomains();">',
             '<input type="hidden" name="checkpremBStatus')):
        section, _ = between(main, start, end)
        for element in labels(section or ""):
            head = element[:element.find("<")].replace("&nbsp;", "")
            trees[key].append(f"{head} - {price_of(element).replace('&euro;', chr(0x80))}")
    section, _ = between(suggestion, '<input type="hidden" name="checkOingoStatus',
                         "checkOingoDomains()")
    trees["smart"] = [e.replace("&nbsp;", "") for e in labels(section or "")]
    return trees


def lxml_reader(main, suggestion):
    from lxml import html
    trees = {"common": [], "labels": [], "smart": []}
    for label in html.fromstring(main).iter("label"):
        trees["labels"].append(label.text_content())
    for label in html.fromstring(suggestion).iter("label"):
        trees["smart"].append(label.text_content().replace("\xa0", ""))
    return trees


def best(work, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        work()
        times.append(time.perf_counter() - t0)
    return min(times) * 1000


def main():
    program, size = sys.argv[1], int(sys.argv[2])
    main_page = page(program, "--print-main-page", size)
    suggestion = page(program, "--print-suggestion-page", size)
    print(f"python_find_pass_ms {best(lambda: (main_page.find('<noframe'), suggestion.find('<noframe')), 9):.6g}")
    trees = find_reader(main_page, suggestion)
    if not trees["common"] or not trees["smart"]:
        sys.exit("the str.find reader found no results")
    print(f"python_find_reader_ms {best(lambda: find_reader(main_page, suggestion), 5):.6g}")
    try:
        import lxml  # noqa: F401
    except ImportError:
        return
    print(f"python_lxml_reader_ms {best(lambda: lxml_reader(main_page, suggestion), 3):.6g}")


if __name__ == "__main__":
    main()
