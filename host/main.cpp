/*
 * Starts the program by handing its arguments to runStudio and returning its exit code.
 */
#include "host/startup.h"

int main(int argc, char** argv) { return runStudio(argc, argv); }
