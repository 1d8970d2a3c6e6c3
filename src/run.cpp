// The program's entry: the start-up in main/startup does all the work.
#include "main/startup.h"

int main(int argc, char** argv) { return tavoline::run::main(argc, argv); }
