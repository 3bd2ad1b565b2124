// The setup program: creates the databases, the program's login, the data sources and the INI entries.
#include "ReviverMain.h"

int main(int argc, char** argv)
{
    return ReviverMain(argc, argv);
}
