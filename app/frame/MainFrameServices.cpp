/*
 * Holds the program's one set of services, built on first call.
 */
#include "MainFrameServices.h"

MainFrameServices& FrameServices()
{
    static MainFrameServices services;
    return services;
}
