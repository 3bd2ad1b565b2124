/*
 * Constructs the document with an empty title under its Qt parent.
 */
#include "CVEY2000Doc.h"

CVEY2000Doc::CVEY2000Doc(QObject* parent)
    : QObject(parent)
{
}
