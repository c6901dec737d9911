#!/usr/bin/env bash
# crawl_options_documented.sh TARVINE_CRAWL MAN_SOURCE COMPLETION: the manual page and the bash
# completion keep up with `tarvine-crawl --help`: every option it lists is documented and
# completed, nothing is documented or completed that it does not list, every exit status of the
# help is in the page, and the completion offers directories after -d and --dir.
set -euo pipefail
crawl=$1 page=$2 completion=$(realpath "$3")
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

help=$("$crawl" --help)
# An option starts a word: "-d," "--dir" "| --no-images"; "URL-or-pattern" and "-1" are not options.
options_in() { grep -oE '(^|[][[:space:],|(*"])--?[[:alpha:]][[:alnum:]-]*' | sed 's/^[^-]*//' | sort -u; }
help_options=$(options_in <<<"$help")
[ -n "$help_options" ] || fail "no option found in --help"
page_options=$(options_in < "$page")
completion_options=$(sed -n '/local options=/,/"$/p' "$completion" | tr ' ' '\n' | options_in)

missing_from() { comm -23 <(echo "$1") <(echo "$2"); }
for option in $(missing_from "$help_options" "$page_options"); do
  fail "$option is in --help but not in the manual page $page"
done
for option in $(missing_from "$page_options" "$help_options"); do
  fail "$option is in the manual page $page but not in --help"
done
for option in $(missing_from "$help_options" "$completion_options"); do
  fail "$option is in --help but not completed by $completion"
done
for option in $(missing_from "$completion_options" "$help_options"); do
  fail "$option is completed by $completion but not in --help"
done

# "Exit status: 0 crawl completed, 1 ..., 130 stopped ...": each number heads an entry of the page.
statuses=$(sed -n '/^Exit status/,$p' <<<"$help" | grep -oE '(^|[:,] *)[0-9]+ ' | grep -oE '[0-9]+')
[ -n "$statuses" ] || fail "no exit status found in --help"
for status in $statuses; do
  grep -qxF "*$status*" "$page" || fail "exit status $status is in --help but not in $page"
done

# Directories, and only directories, after -d and --dir (also written --dir=).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/photos" "$scratch/pho to"
touch "$scratch/phone.txt"
complete_words() {
  # shellcheck source=/dev/null # the completion under test, given on the command line
  (cd "$scratch" && source "$completion" && COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) &&
    _tarvine_crawl && printf '%s\n' "${COMPREPLY[@]}" | sort)
}
expected=$'pho to\nphotos'
for words in "tarvine-crawl -d pho" "tarvine-crawl --dir pho" "tarvine-crawl --dir = pho"; do
  # shellcheck disable=SC2086 # the words are split on purpose
  got=$(complete_words $words)
  [ "$got" = "$expected" ] || fail "completing '$words' gave '$got'"
done
got=$(complete_words tarvine-crawl --no-i)
[ "$got" = "--no-images" ] || fail "completing '--no-i' gave '$got'"

exit $failed
