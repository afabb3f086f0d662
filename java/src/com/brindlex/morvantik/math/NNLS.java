package com.brindlex.morvantik.math;

/**
 * Non-negative least squares: the x &gt;= 0 minimising ||A x - b||, solved in
 * place by the native library.
 */
public final class NNLS {
    /** Status: solved. */
    public static final int SOLVED = 1;
    /** Status: m or n not positive, or arrays too short for the sizes. */
    public static final int BAD_DIMENSIONS = 2;
    /** Status: the iteration limit of 3n passes was reached. */
    public static final int ITERATION_LIMIT = 3;

    static {
        System.loadLibrary("morvantik");
    }

    private NNLS() {}

    /**
     * Solves in place. {@code a} is the m x n matrix by columns with leading
     * dimension {@code mda}; on return it holds the factorisation, {@code b}
     * holds Q'b and {@code x} the solution.
     *
     * @return 1 solved, 2 bad dimensions, 3 iteration limit
     */
    public static native int solve(float[] a, int mda, int m, int n, float[] b, float[] x);
}
