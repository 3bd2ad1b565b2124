/*
 * Hands out one function-local static services object, built on the first call and shared by all
 * callers.
 */
#include "CatalogueWorkServices.h"

CatalogueWorkServices& CatalogueWork()
{
    static CatalogueWorkServices services;
    return services;
}
