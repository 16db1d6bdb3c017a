/*
 * Branches on comparisons instead of subtracting, so extreme values cannot overflow.
 */
#include "chart/Compare.h"

int CompareInt(int A, int B) { return A < B ? -1 : (A > B ? 1 : 0); }

int CompareDouble(double A, double B) { return B < A ? -1 : (B > A ? 1 : 0); }
