#!/bin/bash
# packaging_test.sh BUILD_DIR: installs into a scratch prefix and checks that
# the menu entry and the polkit action name the installed program.
set -uo pipefail
build=${1:?}
. "$(dirname "$0")/../../support/check.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/usr"
cmake --install "$build" --prefix "$prefix" >/dev/null; check "install status" 0 "$?"
# The install rules were configured for the build's own prefix.
bindir=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")/bin

[ -x "$prefix/bin/korvix-gui" ]; check "program installed" 0 "$?"
[ -f "$prefix/share/doc/korvix/manual.html" ]; check "manual installed" 0 "$?"
desktop="$prefix/share/applications/korvix.desktop"
policy="$prefix/share/polkit-1/actions/org.korvix.partition-recovery.policy"
check "menu entry runs it through pkexec" "Exec=pkexec $bindir/korvix-gui" "$(grep '^Exec=' "$desktop")"
check "menu entry icon" "Icon=korvix" "$(grep '^Icon=' "$desktop")"
out=$(python3 - "$policy" <<'PY'
import sys, xml.etree.ElementTree as ET
action = ET.parse(sys.argv[1]).getroot().find("action")
notes = {a.get("key"): a.text for a in action.findall("annotate")}
d = action.find("defaults")
print(action.get("id"), notes["org.freedesktop.policykit.exec.path"],
      notes["org.freedesktop.policykit.exec.allow_gui"], d.find("allow_active").text)
PY
)
check "polkit action" "org.korvix.partition-recovery.run $bindir/korvix-gui true auth_admin_keep" "$out"
check_summary
