// The simulator: one maximised window, the 50 ms tick, the sound card.
#include "app/KyvApp.h"

int main()
{
    KyvStartOptions options;
    if (!theApp.InitInstance(options)) {
        theApp.ExitInstance();
        return 1;
    }
    theApp.Run();
    return theApp.ExitInstance();
}
