/*
 * Sets one fixed tooltip at construction; all other behaviour is QStatusBar's.
 */
#include "CVEYStatusBar.h"

CVEYStatusBar::CVEYStatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    setToolTip(QStringLiteral("Tool tip for status bar"));
}
