/*
 * Writes both values to stderr before aborting, since abort need not flush streams.
 */
#include "FuzzBody.h"

#include <cstdio>
#include <cstdlib>

void finding(const char* what, unsigned long long got, unsigned long long expected)
{
    std::fprintf(stderr, "==wextil fuzz== %s: got %llu, expected %llu\n", what, got, expected);
    std::abort();
}
