# Sourced by the Xvfb runs: checks a folder of the window's screenshots.
# check_screenshots TAG DIR KIND...: a screenshot of each KIND is there (NNN-KIND-*.png) and every
# screenshot is a whole 1280x720 PNG; says what is wrong on stderr, prefixed with TAG, and
# returns 1 if anything is.
check_screenshots() {
  local tag="$1" dir="$2" bad=0 kind f size
  shift 2
  for kind in "$@"; do
    if ! ls "$dir"/*-"$kind"-*.png > /dev/null 2>&1; then
      echo "$tag: no $kind screenshot in $dir" >&2
      bad=1
    fi
  done
  for f in "$dir"/*.png; do
    [ -e "$f" ] || continue
    if ! head -c 8 "$f" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a"; then
      echo "$tag: $f is not a PNG" >&2
      bad=1
    fi
    size=$(od -An -tu1 -j16 -N8 "$f" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}')
    if [ "$size" != "1280x720" ]; then
      echo "$tag: $f is $size, not the 1280x720 window" >&2
      bad=1
    fi
  done
  return "$bad"
}
