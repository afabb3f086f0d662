#!/usr/bin/python3
"""Cross-checks the library's single-precision nnls against SciPy's NNLS (an
independent double-precision implementation) on seeded random problems of
mixed shapes, through the exported C symbol.

usage: nnls_crosscheck.py LIBMORVANTIK DOUBLE_REFERENCE_MODULE [PROBLEMS]

The double-precision instance of the same code must give SciPy's solution to
the last bit: both follow the published algorithm operation for operation.
Except on arm64: there Debian's SciPy is compiled with fused multiply-adds
(the Fortran compiler's default), which our solver never uses, so there the
two agree to 1e-12 relative instead.
The exported single-precision solver must give, for full-column-rank
problems, the same set of positive components and the same solution to
single-precision accuracy; rank-deficient and m < n problems have many
solutions, so there the residual norm must agree and the optimality
conditions must hold.
"""
import ctypes
import platform
import sys

import numpy as np
from scipy.optimize import nnls as scipy_nnls

FLOATS = np.ctypeslib.ndpointer(dtype=np.float32, flags="C_CONTIGUOUS")
DOUBLES = np.ctypeslib.ndpointer(dtype=np.float64, flags="C_CONTIGUOUS")
INTS = np.ctypeslib.ndpointer(dtype=np.int32, flags="C_CONTIGUOUS")


def bind(function, real, pointer):
    function.restype = ctypes.c_int
    function.argtypes = [pointer, ctypes.c_int, ctypes.c_int, ctypes.c_int, pointer, pointer,
                         ctypes.POINTER(real), pointer, pointer, INTS, ctypes.POINTER(ctypes.c_int)]
    return function


def solver(function, real, dtype):
    def solve(A, b):
        m, n = A.shape
        a = np.ascontiguousarray(A.T, dtype=dtype).ravel()  # by columns, mda = m
        bb = b.astype(dtype).copy()
        x = np.zeros(n, dtype)
        w = np.zeros(n, dtype)
        zz = np.zeros(m, dtype)
        index = np.zeros(n, np.int32)
        rnorm = real()
        mode = ctypes.c_int()
        function(a, m, m, n, bb, x, ctypes.byref(rnorm), w, zz, index, ctypes.byref(mode))
        return x.astype(np.float64), rnorm.value, mode.value
    return solve


def problem(rng, kind):
    if kind == "tall":
        n = int(rng.integers(1, 40))
        m = n + int(rng.integers(0, 2 * n + 5))
        A = rng.standard_normal((m, n))
    elif kind == "wide":
        m = int(rng.integers(1, 30))
        n = m + int(rng.integers(1, 30))
        A = rng.standard_normal((m, n))
    else:  # rank-deficient: exactly repeated and zero columns
        n = int(rng.integers(3, 30))
        m = n + int(rng.integers(0, 20))
        A = rng.standard_normal((m, n))
        A[:, -1] = A[:, 0]
        A[:, 1] = 0
        A[:, n // 2] = A[:, 2]
    # Round the data to single precision so both solvers see the same problem.
    A = A.astype(np.float32).astype(np.float64)
    b = rng.standard_normal(A.shape[0]).astype(np.float32).astype(np.float64)
    return A, b


FUSED_PEER = platform.machine() == "aarch64"


def main():
    single = solver(bind(ctypes.CDLL(sys.argv[1]).nnls, ctypes.c_float, FLOATS), ctypes.c_float, np.float32)
    double = solver(bind(ctypes.CDLL(sys.argv[2]).nnls_double, ctypes.c_double, DOUBLES), ctypes.c_double,
                    np.float64)
    problems = int(sys.argv[3]) if len(sys.argv) > 3 else 600
    rng = np.random.default_rng(20261220)
    kinds = ["tall", "wide", "deficient"]
    failures = []
    for k in range(problems):
        kind = kinds[k % 3]
        A, b = problem(rng, kind)
        x, rnorm, mode = single(A, b)
        xs, rs = scipy_nnls(A, b, maxiter=3 * A.shape[1])
        xd, rd, _ = double(A, b)
        scale = max(1.0, np.linalg.norm(xs), np.linalg.norm(b))
        gradient = A.T @ (b - A @ x)
        problems_here = []
        if FUSED_PEER:
            if np.abs(xd - xs).max() > 1e-12 * scale or abs(rd - rs) > 1e-12 * scale:
                problems_here.append(f"double instance differs from SciPy by {np.abs(xd - xs).max()}")
        elif not (np.array_equal(xd, xs) and rd == rs):
            problems_here.append(f"double instance differs from SciPy by {np.abs(xd - xs).max()}")
        if mode != 1:
            problems_here.append(f"status {mode}")
        if np.any(x < 0):
            problems_here.append("negative component")
        if abs(rnorm - rs) > 1e-4 * scale:
            problems_here.append(f"residual {rnorm} vs {rs}")
        if np.any(gradient[x == 0] > 1e-3 * scale * np.linalg.norm(A)):
            problems_here.append("a zero component could still decrease the residual")
        if kind == "tall" and np.linalg.matrix_rank(A) == A.shape[1]:
            clear = np.abs(xs) > 1e-3 * scale
            if np.any((x > 0)[clear] != (xs > 0)[clear]):
                problems_here.append("different positive set")
            if np.linalg.norm(x - xs) > 1e-3 * scale:
                problems_here.append(f"solution differs by {np.linalg.norm(x - xs)}")
        if problems_here:
            failures.append(f"problem {k} ({kind}, {A.shape[0]}x{A.shape[1]}): " + "; ".join(problems_here))
    for f in failures[:20]:
        print(f)
    print(f"{problems - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
