#!/usr/bin/env bash
# Remakes the zip fixtures of the resource tests from the files in src/ with
# Debian's zip and Python's zipfile. Run from this folder; commit the results.
set -euo pipefail
cd "$(dirname "$0")"
rm -f *.zip

# src/: the member contents the tests compare against.
python3 - <<'PY'
import os, random
random.seed(7)
os.makedirs("src/dir/sub", exist_ok=True)
with open("src/top.txt", "w") as f:
    for i in range(400):
        f.write(f"line {i}: the quick brown fox jumps over the lazy dog\n")
with open("src/dir/sub/noise.bin", "wb") as f:
    f.write(bytes(random.getrandbits(8) for _ in range(3000)))
open("src/dir/empty.txt", "w").close()
with open("src/dir/Mixed Case.TXT", "w") as f:
    f.write("Mixed case name\n")
PY
touch -d "2024-01-02 03:04:05" src/top.txt src/dir/sub/noise.bin src/dir/empty.txt "src/dir/Mixed Case.TXT" src/dir src/dir/sub

# infozip.zip: Debian zip, folders kept; top.txt deflated, noise.bin stored
# (zip stores what does not shrink), empty.txt stored.
(cd src && zip -q -X -r ../infozip.zip top.txt dir)

# stored.zip: Debian zip with compression off (-0).
(cd src && zip -q -X -0 -r ../stored.zip top.txt dir)

# streamed.zip: Debian zip from a pipe to a pipe: one deflated member "-"
# whose sizes follow its data (data descriptor, general flag bit 3).
zip -q -X - - < src/top.txt | cat > streamed.zip

# comment.zip: Debian zip with an archive comment (refused: the end record
# is not the last 22 bytes).
(cd src && zip -q -X ../comment.zip top.txt)
echo "an archive comment" | zip -q -z comment.zip

# truncated.zip: infozip.zip cut before its central directory ends.
head -c 3500 infozip.zip > truncated.zip

# python.zip and method12.zip: Python's zipfile.
python3 - <<'PY'
import zipfile
def info(name, method, comment=b""):
    zi = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
    zi.compress_type = method
    zi.comment = comment
    return zi
top = open("src/top.txt", "rb").read()
noise = open("src/dir/sub/noise.bin", "rb").read()
with zipfile.ZipFile("python.zip", "w") as z:
    z.writestr(info("dir/", zipfile.ZIP_STORED), b"")
    z.writestr(info("dir/top.txt", zipfile.ZIP_DEFLATED, b"a file comment"), top)
    z.writestr(info("dir\\noise.bin", zipfile.ZIP_STORED, b"another comment"), noise)
    z.writestr(info("root.txt", zipfile.ZIP_DEFLATED), b"at the root\n")
# layer-outer.zip and layer-inner.zip: placed as S/a.zip and S/a/b.zip they
# both give the member S/a/b/z.txt.
with zipfile.ZipFile("layer-outer.zip", "w") as z:
    z.writestr(info("b/z.txt", zipfile.ZIP_DEFLATED), b"outer volume\n")
with zipfile.ZipFile("layer-inner.zip", "w") as z:
    z.writestr(info("z.txt", zipfile.ZIP_STORED), b"inner volume\n")
with zipfile.ZipFile("method12.zip", "w") as z:
    z.writestr(info("bzip2.txt", zipfile.ZIP_BZIP2), top)
    z.writestr(info("plain.txt", zipfile.ZIP_STORED), b"stored beside it\n")
PY
