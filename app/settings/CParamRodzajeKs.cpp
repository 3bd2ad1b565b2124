/*
 * Sets up the shared dictionary page for book kinds; what is special to this page stands in one
 * constant.
 */
#include "CParamRodzajeKs.h"

namespace {
// The values go by position, so their order must follow that of Definition.
const CParamDictionaryPage::Definition kBookKinds = {
    231,
    "Rodzaje książek",
    COrderedTable::BookKinds,
    "1385",
    "1386",
    {"1372", "1373", "1325"},
    "Rodzaj książki",
    1,
    "Nie wybrano rodzaju książki",
    "Nie zaznaczono elementu",
    "Ten rodzaj książki jest używany - nie można go usunąć",
    true,
};
} // namespace

CParamRodzajeKs::CParamRodzajeKs(CParamHost& host, QWidget* parent)
    : CParamDictionaryPage(host, kBookKinds, parent)
{
}

CParamRodzajeKs::~CParamRodzajeKs() = default;
