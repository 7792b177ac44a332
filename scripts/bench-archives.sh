# The archives the unpacker and setup benchmarks share; sourced by scripts/bench-unzip.sh and
# scripts/bench-setup.sh, so that both measure the very same bytes.

# bench_big_zip FOLDER: writes FOLDER/big.zip, one 1 GiB entry big.bin: a 1 MiB block of random
# base64 text written 1,024 times. Deflate's 32 KiB window cannot see the repeats, so it packs to
# about three quarters, like real data.
bench_big_zip() {
  echo "Building the 1 GiB entry..."
  python3 - "$1/big.bin" <<'PY'
import base64, random, sys
rng = random.Random(20240611)
block = base64.b64encode(rng.randbytes(786432))
with open(sys.argv[1], "wb") as f:
    for _ in range(1024):
        f.write(block)
PY
  (cd "$1" && zip -q -1 big.zip big.bin && rm big.bin)
}

# bench_many_zip FILE KIND: writes FILE once (kept as a cache), by Python's zipfile (ZIP64 end
# records past 65,535 entries). KIND files: 200,000 empty files in 1,000 folders; KIND folders:
# 70,000 folders, 700 of them each holding 99 more.
bench_many_zip() {
  [ -f "$1" ] && return 0
  echo "Building the archive of many $2 (once)..."
  python3 - "$1" "$2" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1] + ".tmp", "w", zipfile.ZIP_STORED) as z:
    if sys.argv[2] == "files":
        for i in range(200000):
            z.writestr(f"d{i // 200:03d}/f{i:06d}.txt", b"")
    else:
        for i in range(70000):
            z.writestr(f"d{i // 100:03d}/" + (f"e{i % 100:02d}/" if i % 100 else ""), b"")
PY
  mv "$1.tmp" "$1"
}
