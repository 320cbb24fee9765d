#!/usr/bin/env bash
# Checks Kovra's Debian package as CI does: lintian reports no error, and the
# package unpacked into a temporary root holds what a desktop user and a
# packager expect, with the installed programs finding their own files there.
#   tools/check_package.sh --build BUILD_DIR   packs that build folder first
#   tools/check_package.sh --deb FILE.deb      checks a package built before
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check_package: $*" >&2
  exit 1
}

case "${1:-}" in
  --build)
    build=$(cd "${2:?build folder}" && pwd)
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
      { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    deb=$(echo "$work"/out/*.deb)
    ;;
  --deb)
    deb=$(realpath "${2:?package file}")
    ;;
  *)
    echo "usage: $0 --build BUILD_DIR | --deb FILE.deb" >&2
    exit 2
    ;;
esac
[ -f "$deb" ] || fail "no package: $deb"
echo "package: $deb"
dpkg-deb --info "$deb"

# Warnings and notes are shown; only errors fail.
lintian --allow-root --fail-on error --display-info "$deb"

version=$(dpkg-deb --field "$deb" Version)
depends=$(dpkg-deb --field "$deb" Depends)
for library in libqt6widgets6 libqt6network6 libxml2 libjpeg62-turbo; do
  [[ $depends == *"$library"* ]] || fail "Depends does not name $library: $depends"
done

dpkg -x "$deb" "$work/root"
usr=$work/root/usr

[ "$("$usr/bin/kovra-cli" --version)" = "kovra-cli $version" ] || fail "kovra-cli --version"
[ "$("$usr/bin/kovra" --version)" = "kovra $version" ] || fail "kovra --version"
"$usr/bin/kovra-cli" --help | grep -q '^usage: kovra-cli' || fail "kovra-cli --help"

desktop=$usr/share/applications/org.kovra.Kovra.desktop
desktop-file-validate "$desktop"
for line in 'Exec=kovra %F' 'MimeType=image/jpeg;' 'Icon=org.kovra.Kovra' \
  'GenericName=Photo captioning and upload' 'GenericName[ru]=Подписи и отправка фотографий'; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry lacks '$line'"
done
appstreamcli validate --no-net "$usr/share/metainfo/org.kovra.Kovra.metainfo.xml"

icons=$usr/share/icons/hicolor
[ -f "$icons/scalable/apps/org.kovra.Kovra.svg" ] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256; do
  file "$icons/${size}x$size/apps/org.kovra.Kovra.png" | grep -q "PNG image data, $size x $size," ||
    fail "no $size pixel icon"
done

for page in kovra kovra-cli; do
  manual=$usr/share/man/man1/$page.1.gz
  [ -f "$manual" ] || fail "no manual page $page"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "manual page $page: $warnings"
done

# The installed program finds the compiled catalogue the package puts under
# /usr/share/locale relative to its own folder, here inside the temporary root.
[ -f "$usr/share/locale/ru/LC_MESSAGES/kovra.mo" ] || fail "no compiled Russian catalogue"
[ ! -e /usr/share/locale/ru/LC_MESSAGES/kovra.mo ] ||
  echo "check_package: note: a system-wide kovra.mo exists; the next check may find that one" >&2
help=$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C "$usr/bin/kovra" --lang=ru --help)
grep -q 'Использование: kovra' <<<"$help" || fail "the installed kovra does not find its catalogue"

echo "check_package: $deb is fine"
