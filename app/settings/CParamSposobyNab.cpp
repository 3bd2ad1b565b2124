/*
 * Sets up the shared dictionary page for the ways of acquisition; the class only hands its
 * constant to the base constructor.
 */
#include "CParamSposobyNab.h"

namespace {
// The constant lives as long as the program, so it outlasts the pages built from it.
const CParamDictionaryPage::Definition kAcquisitionWays = {
    230,
    "Sposoby nabycia",
    COrderedTable::AcquisitionWays,
    "1370",
    "1369",
    {"1016", "1371", "1375"},
    "Sposób nabycia",
    0,
    "Nie wybrano sposobu nabycia",
    "Nie zaznaczono elementu",
    "Ten sposób nabycia jest używany - nie można go usunąć",
    false,
};
} // namespace

CParamSposobyNab::CParamSposobyNab(CParamHost& host, QWidget* parent)
    : CParamDictionaryPage(host, kAcquisitionWays, parent)
{
}

CParamSposobyNab::~CParamSposobyNab() = default;
