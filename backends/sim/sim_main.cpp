// quillmar-sim: the reader on the simulated PC, in the current directory.
// `quillmar-sim --help` tells the command line and the script language.
#include "backends/sim/sim_program.h"

int main(int argc, char** argv) { return sim::SimMain(argc, argv, sim::TheProgram()); }
