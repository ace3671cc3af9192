#!/bin/sh
# A board's door command for the lightbar menus: the board runs this script as a door (with
# DOOR32.SYS, and the caller's socket inherited or the caller on stdio), the caller chooses on
# the sysop's lightbar menus, and the script carries out the choice.
#
#   lightbar-door.sh DROPFILE
#
# Settings (environment): LIGHTBAR (the program, default lightbar on PATH), LIGHTBAR_MENUS (the
# menu directory, default /opt/bbs/menus), LIGHTBAR_MENU (the first menu, default MAIN). It reads
# the result with jq (Debian package jq).
#
# Every command below is the sysop's own: nothing of the result is ever run or made into a path.
# The choice picks one of the fixed arms of the case.
set -u

dropfile=${1:?usage: lightbar-door.sh DROPFILE}
lightbar=${LIGHTBAR:-lightbar}
menus=${LIGHTBAR_MENUS:-/opt/bbs/menus}
menu=${LIGHTBAR_MENU:-MAIN}

# A directory of this call's own for the result (the door writes it whole, then renames it),
# gone however the call ends: dash runs no EXIT trap on a signal, so each has its own, which
# hands the signal on to the door and leaves with the signal's status.
work=$(mktemp -d) || exit 1
door=
trap 'rm -rf "$work"' EXIT
for signal in HUP INT TERM; do
  trap '[ -n "$door" ] && kill -'$signal' "$door" 2>/dev/null; rm -rf "$work"; trap - '$signal' EXIT; kill -'$signal' $$' $signal
done

# In socket mode (DOOR32.SYS comm type 2 with a handle) what this script shows the caller goes
# to the caller's socket, not to standard output (the board's own, or nothing).
comm=$(sed -n '1s/\r$//p' "$dropfile")
handle=$(sed -n '2s/\r$//p' "$dropfile")
case $comm:$handle in
  2:-1 | 2:) ;;
  2:*[!0-9]*) ;;
  2:*) eval "exec 1>&$handle" ;;
esac

# The door runs in the background so that a signal reaches the traps at once; its standard
# input stays the caller's (a background command's is /dev/null unless it is named, and dash
# takes "<&0" for no change): a copy on a spare descriptor, never the board's socket.
spare=9
[ "$handle" = 9 ] && spare=8
eval "exec $spare<&0"
eval '"$lightbar" door --dropfile "$dropfile" --menus "$menus" --menu "$menu" \
  --result "$work/choice.json" <&'$spare' '$spare'<&- &'
door=$!
eval "exec $spare<&-"
wait "$door"
status=$?
door=

# 0: no choice (Enter without an option, the caller hung up, the time is up); 1: an error, named
# in one line on standard error (the board's log). Any other status is the hotkey's byte.
case $status in
  0) exit 0 ;;
  1) exit 1 ;;
esac
hotkey=$(jq -r '.hotkey' "$work/choice.json")
action=$(jq -r '.action // ""' "$work/choice.json")
text=$(jq -r '.text // ""' "$work/choice.json")
echo "lightbar-door: the caller chose $hotkey ($text) ${action:+-> $action}" >&2

# What each choice does: the option's action where the menu sets one, else its hotkey.
case $action in
  "door DL") exec /opt/bbs/doors/download "$dropfile" ;;
  "show NEWS.ANS") exec cat "$menus/NEWS.ANS" ;;
  goodbye) exit 100 ;; # the board's own door-exit code for "log the caller off"
esac
case $hotkey in
  W) exec /opt/bbs/doors/who "$dropfile" ;;
  *) exit 0 ;; # anything else: back to the board's own menu
esac
