// The headless runner: the simulator without a window or a sound card.
#include "app/HeadlessRunner.h"

int main(int argc, char** argv) { return RunHeadless(argc, argv); }
