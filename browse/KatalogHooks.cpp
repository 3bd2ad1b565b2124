/*
 * Keeps one KatalogServices for the whole run, built empty on first call.
 */
#include "KatalogHooks.h"

KatalogServices& KatalogHooks()
{
    static KatalogServices services;
    return services;
}
