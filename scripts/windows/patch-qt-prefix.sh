#!/usr/bin/env bash
# Points the static Qt's built-in prefix of a Windows program at its own
# resources (":/qt"), in place.
#
#   bash scripts/windows/patch-qt-prefix.sh PROGRAM.exe
#
# Qt keeps the folder it was configured for ("qt_prfxpath=" and a 256-byte
# field, made to be patched so) and falls back to it where no qt.conf is
# found. The program carries its own qt.conf, but the field still named the
# libraries' build folder, which on a shop PC is a path on the current drive
# that any account may create. A resource path names nothing on a disk.
set -euo pipefail
program=$1
perl -0777 -i -pe '
  my $n = s{qt_prfxpath=[^\0]*}{ my $old = $&; my $new = "qt_prfxpath=:/qt";
    length($new) <= length($old) or die "the prefix field is shorter than :/qt\n";
    $new . ("\0" x (length($old) - length($new))) }ge;
  $n == 1 or die "expected one qt_prfxpath field, found $n\n";
' "$program"
