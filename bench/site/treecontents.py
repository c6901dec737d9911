#!/usr/bin/env python3
"""What a complete crawl of a served tree saves, worked out from the files themselves, and
whether a crawl saved it.

    treecontents.py list ROOT START-PATH EXTENSIONS
    treecontents.py check ROOT EXPECTED SAVED EXTENSIONS [superset]

list: ROOT is the folder the server serves, START-PATH the start page's path under it
("/python/index.html"), EXTENSIONS a comma-separated list ("png,svg"). Pages are followed from
the start page through <a href>, <frame src> and <iframe src> (same server, no fragment, no
query); <img src>, <object data>, <embed src> and the sources of <video>, <audio> and <source>
name contents. Prints every content file (path under ROOT) that exists and has one of the
extensions, one a line, sorted.

check: EXPECTED is what list printed, SAVED the folder a crawl saved into (one folder per
host in it). Prints "ok" when every expected content was saved equal to the served file and
nothing else was (with "superset", more files are no fault: wget2 also saves what style
sheets name), else what is missing, extra or different. Saved names are read with their
%-escapes decoded, as crawlers write characters such as "+" in file names.
"""
import filecmp
import html.parser
import os
import posixpath
import sys
import urllib.parse

PAGE_TAGS = {"a": "href", "frame": "src", "iframe": "src"}
CONTENT_TAGS = {"img": "src", "object": "data", "embed": "src", "video": "src",
                "audio": "src", "source": "src"}


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.pages, self.contents = [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in PAGE_TAGS and attrs.get(PAGE_TAGS[tag]):
            self.pages.append(attrs[PAGE_TAGS[tag]].strip())
        elif tag in CONTENT_TAGS and attrs.get(CONTENT_TAGS[tag]):
            self.contents.append(attrs[CONTENT_TAGS[tag]].strip())


def local_path(page, link):
    """The path under ROOT a link of `page` names, or None when it leaves the server."""
    url = urllib.parse.urlsplit(urllib.parse.urljoin("http://tree" + page, link))
    if url.netloc != "tree" or url.fragment or url.query or "#" in link:
        return None
    return posixpath.normpath(urllib.parse.unquote(url.path))


def list_contents(root, start, extensions):
    wanted = wanted_suffixes(extensions)
    seen, queue, contents = {start}, [start], set()
    while queue:
        page = queue.pop()
        file = os.path.join(root, page.lstrip("/"))
        if not file.endswith((".html", ".htm")) or not os.path.isfile(file):
            continue
        parser = Links()
        with open(file, encoding="utf-8", errors="replace") as f:
            parser.feed(f.read())
        for link in parser.pages + parser.contents:
            path = local_path(page, link)
            if path is None or path in seen:
                continue
            seen.add(path)
            if path.lower().endswith(wanted):
                if os.path.isfile(os.path.join(root, path.lstrip("/"))):
                    contents.add(path.lstrip("/"))
            else:
                queue.append(path)
    for path in sorted(contents):
        print(path)


def saved_files(saved, extensions):
    """{served path: saved file} of the saved contents, the host folder left out."""
    files = {}
    for host in os.listdir(saved):
        top = os.path.join(saved, host)
        for folder, _, names in os.walk(top):
            for name in names:
                if name.lower().endswith(extensions):
                    file = os.path.join(folder, name)
                    files[urllib.parse.unquote(os.path.relpath(file, top))] = file
    return files


def wanted_suffixes(extensions):
    return tuple("." + e.strip().lower() for e in extensions.split(","))


def check(root, expected_list, saved, extensions, superset):
    with open(expected_list) as f:
        expected = set(f.read().splitlines())
    extensions = wanted_suffixes(extensions)
    files = saved_files(saved, extensions) if os.path.isdir(saved) else {}
    missing = expected - files.keys()
    extra = files.keys() - expected
    differ = [p for p in expected & files.keys()
              if not filecmp.cmp(os.path.join(root, p), files[p], shallow=False)]
    if not missing and not differ and (superset or not extra):
        print("ok")
    else:
        print(f"missing {len(missing)}, extra {len(extra)}, differ {len(differ)}")


def main():
    if sys.argv[1] == "list":
        list_contents(*sys.argv[2:5])
    else:
        check(*sys.argv[2:6], superset=len(sys.argv) > 6)


if __name__ == "__main__":
    main()
