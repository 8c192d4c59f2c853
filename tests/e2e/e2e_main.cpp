/*
 * Entry point that hands all arguments to e2e::runAll.
 */
#include "tests/e2e/e2e_run.h"

int main(int argc, char** argv) { return e2e::runAll(argc, argv); }
