/*
 * Builds the list of window templates by pairing a fixed table of class names and resource numbers
 * with a view factory for each kind. The DocKind value is the only link between the parts: it is
 * the row in the table, the argument of the factory lookup and the position in the returned
 * vector. A change in the order of the enum therefore has to be made in the table too.
 */
#include "DocTemplateTable.h"

const std::array<DocKindInfo, DOC_KIND_COUNT>& DocKindTable()
{
    // Rows are found by position, so row 11 must stay the second description frame because
    // DOC_DESCRIPTION_VIEW2 is 11. The resource number cannot serve as a key: 296 stands in five
    // rows and 112 in three. A row too many does not compile, but a missing one leaves a last row
    // of zeros and null names.
    static const std::array<DocKindInfo, DOC_KIND_COUNT> table{{
        {248, "CListaOpisowDoc", "CListaChildFrame", "CListaOpisowForm", "description lists"},
        {292, "CKatalogDoc", "CKatalogChildFrame", "CKatalogForm", "catalogue"},
        {293, "CSzukSwobDoc", "CSzukSwobChildFrame", "CSzukSwobForm", "free-text search"},
        {294, "CZestawienieDoc", "CZestawienieChildFrame", "CZestawienieForm", "statements"},
        {295, "CHaslaDoc", "CMDIChildWnd", "CHaslaOsForm", "personal headings"},
        {296, "CHaslaDoc", "CMDIChildWnd", "CHaslaPrzedForm", "subject headings"},
        {296, "CHaslaDoc", "CMDIChildWnd", "CSerieForm", "series"},
        {296, "CHaslaDoc", "CMDIChildWnd", "CFormSlownWyd", "dictionary of publishers"},
        {296, "CHaslaDoc", "CMDIChildWnd", "CFormSlownMscWyd", "dictionary of places of publication"},
        {296, "CHaslaDoc", "CMDIChildWnd", "CFormSlownOznOdp", "dictionary of statements of responsibility"},
        {112, "COpisShowDoc", "COpisShowFrame", "COpisShowKartaForm", "description view"},
        {112, "COpisShowDoc", "COpisShowFrame2", "COpisShowKartaForm", "description view, second frame"},
        {112, "COpisBankShowDoc", "COpisBankShowFrame", "COpisBankShowKartaForm", "bank description view"},
        {246, "CKodyDoc", "CMDIChildWnd", "CKodyForm", "barcode labels"},
        {288, "CKsinwDoc", "CKsinwFrame", "CKsinwForm", "inventory books"},
        {247, "CUbytkiDoc", "CUbytkiFrame", "CUbytkiForm", "withdrawals"},
        {297, "CSkontrumInwDoc", "CSkontrumInwChildFrame", "CSkontrumInwForm", "stocktaking"},
        {298, "CKatalogBankDoc", "CKatalogBankChildFrame", "CKatalogBankForm", "description-bank catalogue"},
        {316, "CZestawienieBankDoc", "CZestawienieBankChildFrame", "CZestawienieBankForm", "bank statements"},
        {344, "CAkcesjaDoc", "CMDIChildWnd", "CAkcesjaForm", "accessions register of periodicals"},
        {345, "CZ39Doc", "CMDIChildWnd", "CZ39ResultForm", "Z39.50 search results"},
    }};
    return table;
}

CDocTemplate::ViewFactory DocKindFactory(DocKind kind)
{
    // Each kind's view comes with the subsystem that owns the window (browsing, authority files,
    // catalogue editing, collection management, import): its factory is returned here once it exists.
    switch (kind) {
    default: return {};
    }
}

std::vector<std::unique_ptr<CDocTemplate>> CreateDocTemplates()
{
    std::vector<std::unique_ptr<CDocTemplate>> templates;
    templates.reserve(DOC_KIND_COUNT);
    const auto& table = DocKindTable();
    // Walking the kinds in ascending order keeps templates[kind] the template of that kind. The
    // caller owns the templates.
    for (int i = 0; i < DOC_KIND_COUNT; ++i) {
        const DocKindInfo& k = table[size_t(i)];
        templates.push_back(std::make_unique<CDocTemplate>(
            k.resourceId, QString::fromLatin1(k.documentClass), QString::fromLatin1(k.frameClass),
            QString::fromLatin1(k.viewClass), QString::fromLatin1(k.window), DocKindFactory(DocKind(i))));
    }
    return templates;
}
