#!/usr/bin/env bash
# Prints, for each screenshot in docs/, the files it was made from with their
# SHA-256: the drawing code and the page that a screenshot shows. The docs
# test compares this with docs/screenshots.txt, which scripts/screenshots
# writes; a change to one of these files asks for the screenshots anew.
set -euo pipefail
cd "$(dirname "$0")/.."
screen=(src/font/* src/pixels/* src/letters/* src/flow/* src/console/screen.cpp)
declare -A inputs=(
  [docs/window.png]="${screen[*]}"
  [docs/progress.png]="${screen[*]} src/progress/report_screen.cpp"
  [docs/web-page.png]="${screen[*]} src/web/index.html.in src/web/page/style.css src/web/page/screen.js"
  [docs/latin1-xterm.png]="src/letters/* src/flow/* src/console/screen.cpp src/terminal/charset_glyphs.cpp src/terminal/renderer.cpp src/terminal/palette.cpp"
  [docs/teacher-laptop.png]="src/server/teacher_pages.cpp src/server/class_report.cpp src/server/qr_svg.cpp"
  [docs/teacher-tablet.png]="src/server/teacher_pages.cpp src/server/class_report.cpp src/server/qr_svg.cpp"
)
for shot in docs/latin1-xterm.png docs/progress.png docs/teacher-laptop.png docs/teacher-tablet.png docs/web-page.png docs/window.png; do
  # shellcheck disable=SC2086
  printf '%s %s\n' "$shot" "$(sha256sum ${inputs[$shot]} | sha256sum | cut -c1-64)"
done
