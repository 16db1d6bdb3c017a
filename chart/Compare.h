#pragma once
// Three-way comparisons used by searches and sorts over bar values.

// -1, 0 or 1 as A is less than, equal to or greater than B.
int CompareInt(int A, int B);

// The sign of B - A: callers pass the searched value first and the array
// element second, so -1 means the element lies below the searched value.
// A missing (NaN) operand compares equal.
int CompareDouble(double A, double B);
