#!/usr/bin/env bash
# Fetches one of Debian 12's source packages and unpacks it with Debian's patches applied:
#   fetch-debian-source.sh PACKAGE VERSION DEST
# DEST then holds the unpacked tree; a DEST that exists is kept as it is, so a machine fetches once.
#
# apt downloads it from the Debian archive this machine already installs from, checked against that
# archive's signed index, and dpkg-source checks the tarballs against the package's description
# before applying Debian's patch series. The source entry, its index and apt's caches live in a
# scratch folder: the machine's own apt configuration and package lists are left alone.
set -euo pipefail
package="$1" version="$2" dest="$3"
suite=bookworm

[ -d "$dest" ] && exit 0
mkdir -p "$(dirname "$dest")"
# Builds started together (both trees, several checkouts) fetch once: the others wait and find it.
exec 9>"$dest.lock"
flock 9
[ -d "$dest" ] && exit 0

archive=""
for field in Release Codename; do
  archive=$(apt-get indextargets --format '$(REPO_URI)' 'Target-Of: deb' 'Component: main' "$field: $suite" |
    head -n 1)
  [ -n "$archive" ] && break
done
if [ -z "$archive" ]; then
  echo "$0: apt has no Debian $suite main archive to fetch $package's source from" >&2
  exit 1
fi

scratch=$(mktemp -d)
staging=""
trap 'rm -rf "$scratch" ${staging:+"$staging"}' EXIT
mkdir -p "$scratch/lists/partial" "$scratch/cache/archives/partial" "$scratch/download"
# Run as root, apt downloads as its own unprivileged user, which must be able to write there.
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
  chmod 755 "$scratch"
  chown _apt "$scratch/download"
fi
printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' "$archive" "$suite" \
  >"$scratch/sources.list"
apt=(apt-get -qq -o "Dir::Etc::sourcelist=$scratch/sources.list" -o Dir::Etc::sourceparts=/nonexistent
  -o "Dir::State::Lists=$scratch/lists" -o "Dir::Cache=$scratch/cache")
"${apt[@]}" update
(cd "$scratch/download" && "${apt[@]}" source --download-only "$package=$version" >/dev/null)

staging=$(mktemp -d "$dest.XXXXXX")
if ! dpkg-source -x "$scratch/download/${package}_$version.dsc" "$staging/tree" >"$scratch/unpack.log" 2>&1; then
  cat "$scratch/unpack.log" >&2
  exit 1
fi
mv -T "$staging/tree" "$dest"
