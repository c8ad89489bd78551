// The desktop program: the control window for the section named by the
// command line.
#include "app/LagwellApp.h"

namespace {
CLagwellApp theApp;
}

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
