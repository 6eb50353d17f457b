/*
 * Hands the command line to RunDriver() and returns its exit status.
 */
#include "meshvane/driver/driver.h"

int main(int argc, char** argv) { return meshvane::RunDriver(argc, argv); }
