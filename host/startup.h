#pragma once

// The whole life of the studio process; returns its exit code.
int runStudio(int argc, char** argv);
