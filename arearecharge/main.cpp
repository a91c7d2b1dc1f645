// rgen: monthly recharge arrays from areas and a table of their return flows.
//   usage: rgen <parameter file>
#include "program.h"

int main(int argc, char** argv) { return rgen::program(argc, argv); }
