/*
 * Creates the notice object on the first call; every later call returns that same object.
 */
#include "StatementRefresh.h"

StatementRefresh& StatementRefresh::Instance()
{
    static StatementRefresh instance;
    return instance;
}
