#!/usr/bin/env bash
# Takes the user manual's pictures again, of the program itself: the screen test
# test_manual_screenshots starts the RV7 and generic-serial emulators on pseudo-terminals, drives
# the application object's main window, the start dialog and the windows the menus open, and
# writes the pictures in the manual's language, scaled to the manual dialog's width: Chinese into
# resources/file/images/cn, English into resources/file/images. Then it builds again (the pictures
# are compiled into the program) and runs the test once more, which also looks at both manuals in
# their dialog. Run it after the program's look changed, and look at the pictures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

if [ ! -f "$build/CMakeCache.txt" ]; then "$root/scripts/build.sh"; fi
cmake --build "$build" --target test_manual_screenshots

for language in zh_CN en; do
  folder=$root/resources/file/images
  if [ "$language" = zh_CN ]; then folder=$folder/cn; fi
  mkdir -p "$folder"
  echo "manual pictures ($language) -> $folder"
  SCANVALE_MANUAL_IMAGES=$folder QT_QPA_PLATFORM=xcb \
    "$root/tests/support/own_display.sh" "$build/bin/test_manual_screenshots" "$language"
done

cmake --build "$build" --target test_manual_screenshots
ctest --test-dir "$build" --output-on-failure -R '^test_manual_screenshots'
