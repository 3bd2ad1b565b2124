/*
 * Sets up the shared dictionary page for withdrawal kinds through one constant and adds no
 * behaviour of its own.
 */
#include "CParamRodzajeUb.h"

namespace {
// Definition takes two texts for a missing choice; here they are the same, in CParamRodzajeKs they
// differ.
const CParamDictionaryPage::Definition kWithdrawalKinds = {
    232,
    "Rodzaje ubytków",
    COrderedTable::WithdrawalKinds,
    "1306",
    "1374",
    {"1372", "1373", "1325"},
    "Rodzaj ubytku",
    2,
    "Nie wybrano rodzaju ubytku",
    "Nie wybrano rodzaju ubytku",
    "Ten rodzaj ubytku jest używany - nie można go usunąć",
    false,
};
} // namespace

CParamRodzajeUb::CParamRodzajeUb(CParamHost& host, QWidget* parent)
    : CParamDictionaryPage(host, kWithdrawalKinds, parent)
{
}

CParamRodzajeUb::~CParamRodzajeUb() = default;
