#include "console/entry.h"

int main(int argc, char* argv[]) { return vextral::runVextral(argc, argv); }
