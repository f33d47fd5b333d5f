// The FileCopy program as a function, so that tests can run it in a process
// of their own with fault injection armed.
#pragma once

// Runs FileCopy with the program's arguments; answers its exit status.
int RunFileCopy(int argc, char** argv);
