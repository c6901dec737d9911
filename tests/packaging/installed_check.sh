#!/usr/bin/env bash
# installed_check.sh: run as root on a machine where the tarvine package has just been installed
# (apt install ./tarvine_*.deb). Checks that the programs and the manual page are in place, crawls
# a small site served on 127.0.0.1, then removes the package and checks that nothing of it is
# left under /usr.
set -euo pipefail
work=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

tarvine-crawl --version
man -w tarvine-crawl
for program in TarvineDownloader tarvine-downloader Tamvexer; do
  command -v "$program" >/dev/null || { echo "installed_check: $program is not installed" >&2; exit 1; }
done
dpkg -L tarvine | sort > "$work/installed"

# A page linking a picture and a song.
mkdir -p "$work/site/gallery"
printf '<a href="a.jpg">a</a> <a href="b.mp3">b</a>\n' > "$work/site/gallery/index.html"
head -c 50000 /dev/urandom > "$work/site/gallery/a.jpg"
head -c 20000 /dev/urandom > "$work/site/gallery/b.mp3"
# Perl is there wherever the package was built (dpkg-dev needs it). The server answers HEAD and
# GET for the files under the site folder, one connection at a time, and names its port through
# a pipe once it is listening.
mkfifo "$work/port"
perl - "$work/site" > "$work/port" 2> "$work/server.log" <<'PERL' &
use strict;
use warnings;
use IO::Socket::INET;
my $root = shift;
my %types = (html => 'text/html', jpg => 'image/jpeg', mp3 => 'audio/mpeg');
my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 16,
                                   ReuseAddr => 1) or die "cannot listen: $!";
print $server->sockport, "\n";
close STDOUT;
while (my $client = $server->accept) {
    my $request = <$client> // '';
    while (my $line = <$client>) { last if $line =~ /^\r?\n$/ }
    my ($method, $path) = $request =~ m{^(GET|HEAD) (/[^ ?]*)};
    my $file = defined $path && $path !~ /\.\./ ? "$root$path" : '';
    if ($file eq '' || !-f $file) {
        print $client "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        close $client;
        next;
    }
    open my $in, '<:raw', $file or die "$file: $!";
    my $body = do { local $/; <$in> };
    my ($ext) = $file =~ /\.(\w+)$/;
    my $type = $types{$ext // ''} // 'application/octet-stream';
    print $client "HTTP/1.1 200 OK\r\nContent-Type: $type\r\nContent-Length: ",
        length($body), "\r\nConnection: close\r\n\r\n";
    print $client $body if $method eq 'GET';
    close $client;
}
PERL
server=$!
read -r port < "$work/port"
(cd "$work" && tarvine-crawl -d "$work/saved" "http://127.0.0.1:$port/gallery/index.html")
for file in a.jpg b.mp3; do
  saved=$(find "$work/saved" -name "$file")
  if [ -z "$saved" ] || ! cmp "$saved" "$work/site/gallery/$file"; then
    echo "installed_check: $file was not saved whole" >&2
    exit 1
  fi
done
echo "installed_check: the crawl saved a.jpg and b.mp3 whole"

DEBIAN_FRONTEND=noninteractive apt-get remove -y tarvine
# Folders such as /usr/bin belong to other packages too; the package's own files must be gone.
still_there() { [ -L "$1" ] || { [ -e "$1" ] && [ ! -d "$1" ]; }; }
left=()
while read -r path; do
  ! still_there "$path" || left+=("$path")
done < "$work/installed"
while read -r path; do left+=("$path"); done < <(find /usr \( -iname '*tarvine*' -o -iname '*tamvexer*' \))
if [ ${#left[@]} -ne 0 ]; then
  printf 'installed_check: left after apt remove: %s\n' "${left[@]}" >&2
  exit 1
fi
echo "installed_check: apt remove tarvine left nothing of it under /usr"
