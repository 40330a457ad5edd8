#pragma once

namespace vextral {

// The whole program: options, the platform (terminal, window or headless;
// keys from the terminal, the window or standard input; the chosen port),
// the run, and what is left on standard output and standard error.
int runVextral(int argc, char* argv[]);

}  // namespace vextral
