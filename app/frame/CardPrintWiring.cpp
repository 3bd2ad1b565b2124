/*
 * Routes card printing from the preview page to CCardPrintDlg through a replaceable function.
 */
#include "CardPrintWiring.h"

#include "browse/CCardPrintDlg.h"
#include "editor/CPreviewSubDlg.h"

void InstallCardPrinting()
{
    CPreviewSubDlg::PrintCards() = [](QWidget* parent, Opis* opis) { CCardPrintDlg::PrintCards(parent, opis); };
}
