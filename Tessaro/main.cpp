/*
 * Hands the command line to start() and returns its result as the exit code.
 */
#include "Tessaro/Shell/TessaroApp.h"

int main(int argc, char* argv[]) {
    return tessaro::app::start(argc, argv);
}
