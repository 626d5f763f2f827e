#!/bin/sh
# Symbolic links for the Windows core tests under Wine: a Windows program
# under Wine 8 cannot make one (CreateSymbolicLinkW makes nothing), but Wine
# follows the host's own links as Windows follows its symbolic links. Made
# afresh in FOLDER before every run, since the tests save through them:
#   FOLDER/real/doc.txt        "old"
#   FOLDER/link.txt         -> real/doc.txt
#   FOLDER/linked-folder    -> real
set -eu
folder=$1
rm -rf "$folder"
mkdir -p "$folder/real"
printf old > "$folder/real/doc.txt"
ln -s real/doc.txt "$folder/link.txt"
ln -s real "$folder/linked-folder"
