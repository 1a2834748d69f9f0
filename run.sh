#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo installation on first run and
# starts the program.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

lab_install_missing
lab_build RelWithDebInfo

BIN="$LAB_BUILD/bin"
DEMO="$LAB_BUILD/demo"
DATA="$DEMO/data"
SETTINGS="$DEMO/session.ini"

if [ ! -f "$DATA/laboratory.sqlite" ]; then
    echo "Creating the demo installation in $DEMO ..."
    rm -rf "$DEMO"
    mkdir -p "$DEMO"
    "$BIN/labadmin" init --data "$DATA"
    "$BIN/labadmin" seed --data "$DATA" --patients "${LAB_DEMO_PATIENTS:-20000}"
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 12)"
    printf '%s\n' "$password" | "$BIN/labadmin" add-user --data "$DATA" --user DEMO \
        --name "Demo User" --initials DU --employee-code E0001 --dept 3 --password-stdin
    cat > "$SETTINGS" <<INI
[database]
backend=sqlite
path=$DATA
INI
    chmod 600 "$SETTINGS"
    echo
    echo "Demo installation ready. Log in with"
    echo "    user id:  DEMO"
    echo "    password: $password"
    echo "(shown once; change it with: $BIN/labadmin passwd --data $DATA --user DEMO)"
    echo
fi

export LAB_SESSION_CONFIG="$SETTINGS"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting under Xvfb (set DISPLAY to see the window)."
    exec xvfb-run -a -s '-screen 0 1600x1000x24' "$BIN/labinquiry"
fi
exec "$BIN/labinquiry"
