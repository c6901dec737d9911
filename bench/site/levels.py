#!/usr/bin/env python3
"""Prefixes each URL of a limit list with the level a crawl found it at, so that limit asks for
the URLs level by level, as a crawl that finds them level by level at best could.

    levels.py STORE LIST > LEVELED-LIST

STORE is the "tarvine.tvn" of the crawl whose requests made LIST (one absolute URL a line); a
URL is looked up as a row of `urls` and, when a redirect renamed that row, as the URL it was
queued as. A URL the store does not hold goes to the deepest level.
"""
import sqlite3
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    store = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
    levels = dict(store.execute("SELECT current_url, link_deeps FROM urls"))
    has_renames = store.execute(
        "SELECT count(*) FROM sqlite_master WHERE name = 'renames'").fetchone()[0]
    if has_renames:
        for final_url, queued in store.execute("SELECT final_url, url FROM renames"):
            if final_url in levels:
                levels.setdefault(queued, levels[final_url])
    deepest = max(levels.values(), default=0)
    with open(sys.argv[2], encoding="utf-8") as urls:
        for line in urls:
            url = line.strip()
            if url:
                print(levels.get(url, deepest), url)


if __name__ == "__main__":
    main()
