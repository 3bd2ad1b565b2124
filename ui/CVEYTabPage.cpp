/*
 * Passes the parent to QWidget and defines the default destructor out of line.
 */
#include "CVEYTabPage.h"

CVEYTabPage::CVEYTabPage(QWidget* parent)
    : QWidget(parent)
{
}

CVEYTabPage::~CVEYTabPage() = default;
