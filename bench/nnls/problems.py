"""The seeded problems that every contender of the NNLS benchmark solves."""
import numpy as np

SIZES = [(50, 20), (200, 100), (500, 200), (1000, 500)]


def problem(m, n):
    rng = np.random.default_rng(m * 100003 + n)
    A = rng.standard_normal((m, n)).astype(np.float32)
    # A non-negative mixture plus noise: about half of the components end up positive.
    x = np.where(rng.random(n) < 0.5, rng.random(n), 0.0)
    b = (A.astype(np.float64) @ x + 0.1 * rng.standard_normal(m)).astype(np.float32)
    return A, b


def write(folder):
    for m, n in SIZES:
        A, b = problem(m, n)
        np.asfortranarray(A).ravel(order="F").tofile(f"{folder}/a_{m}x{n}.f32")
        b.tofile(f"{folder}/b_{m}x{n}.f32")
