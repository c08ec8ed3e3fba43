"""Writes a seed for a fuzz target that decodes to a large table of plain
numbers, so that every run crosses the kernels' panels of sites from the
start. Usage: python3 fuzz/large_seed.py TARGET SEED NSITE [NSP] (NSITE
4090 to 8300; NSP, for gethill only, up to 200). The bytes follow the decoding in fuzz/harness.h and the target's own
order of reads; FuzzedDataProvider takes integers from the end of the input,
so the reads are listed in order and reversed."""
import hashlib, os, random, sys
rng = random.Random(int(sys.argv[2]))
def large(n):            # sites(): the 1-in-16 branch, then 4090..8300
    off = n - 4090
    return [0x00, off >> 8, off & 0xff]
def count(lo, hi, v):    # ConsumeIntegralInRange, one byte
    return [(v - lo) % 256]
def plain(lo_byte=4, hi_byte=44):  # ConsumeBool false, then (-4..40)/4
    return [0x00, rng.randint(lo_byte, hi_byte)]
def vals(n, **kw):
    out = []
    for _ in range(n): out += plain(**kw)
    return out
T = 257
target, nsite = sys.argv[1], int(sys.argv[3])
seq = large(nsite)
if target == "gethill":
    nsp = int(sys.argv[4]) if len(sys.argv) > 4 else 9
    seq += count(-2, 200, nsp) + vals(T, lo_byte=0, hi_byte=16) + vals(nsp) + vals(nsp) + vals(T)
elif target == "getwa":
    seq += count(-2, 40, 11) + vals(T, lo_byte=0, hi_byte=16) + vals(T)
elif target == "marginals":
    seq += count(-2, 40, 13) + vals(T)
elif target == "waexpand":
    seq += count(-2, 40, 7) + vals(T) + vals(T, lo_byte=5) + vals(7, lo_byte=5) + vals(7) + vals(7) + plain(40, 44)
elif target == "hill0":
    seq += count(-2, 20, 10) + vals(T, lo_byte=0, hi_byte=16) + vals(T)
elif target == "hillstrtch":
    seq += count(-2, 20, 10) + count(-2, 5, 2) + vals(T, lo_byte=0, hi_byte=16) + vals(T)
else:
    sys.exit("no large seed for " + target)
data = bytes(reversed(seq))
corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", target)
path = os.path.join(corpus, hashlib.sha1(data).hexdigest())
open(path, "wb").write(data)
print(path)
