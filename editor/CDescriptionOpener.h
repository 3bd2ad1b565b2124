#pragma once
// The one way other windows open the read-only view of a description: Open(id, type, bank flag) picks
// the view (bank view, card-catalogue view for type 6x, else the catalogue view) and the path the view
// is opened with ("<id>" or "<id>|b"), and asks the shell to open that view unless one is open already.
// The application object holds one; the shell installs m_openView when it has made the main window.

#include <QString>
#include <functional>

class CDescriptionOpener {
public:
    enum View { CatalogueView = 0, CardCatalogueView = 1, BankView = 2, NoView = -1 };

    CDescriptionOpener() = default;
    // Forgets the view of the last call.
    void Init() { m_lastView = NoView; }
    // False when no view could be opened (no shell hook, or the view is open already).
    bool Open(int descriptionId, int type, int bankFlag);

    static View ViewFor(int type, int bankFlag);
    static QString PathFor(int descriptionId, int bankFlag);
    View LastView() const { return m_lastView; }

    // Opens the view with the path when none of that view is open; true when it opened one.
    std::function<bool(View view, const QString& path)> m_openView;

private:
    View m_lastView = NoView;
};
