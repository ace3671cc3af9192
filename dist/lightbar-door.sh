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

# A directory of this call's own for the result (the door writes it whole, then renames it).
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

"$lightbar" door --dropfile "$dropfile" --menus "$menus" --menu "$menu" --result "$work/choice.json"
status=$?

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
