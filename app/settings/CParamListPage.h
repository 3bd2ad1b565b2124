#pragma once
// The pages that keep an ordered table in a list (inventory books, the three dictionaries, Z39.50
// servers): the list with one row per table row (the row's id as item data), filled again after every
// change, and the spin control that moves the selected row up or down, in the list and in the table's
// order numbers at once.

#include "COrderedTable.h"
#include "CParamPage.h"

class CVEYListCtrl;
class QToolButton;

class CParamListPage : public CParamPage {
    Q_OBJECT
public:
    CParamListPage(CParamHost& host, int dialogId, const QString& caption, COrderedTable::Kind kind,
                   QWidget* parent = nullptr);
    ~CParamListPage() override;

    CVEYListCtrl* m_list = nullptr;
    QToolButton* m_spinUp = nullptr;   // the spin's upper arrow: a step of -1
    QToolButton* m_spinDown = nullptr; // the lower arrow: +1

    // Empties the list and reads the table again.
    void Fill();
    // One step of the spin control: -1 moves the selected row up, +1 down.
    void OnSpin(int step);

    // The selected row's id and first-column text; -1 and "" when none is selected.
    int SelectedId() const;
    QString SelectedText() const;

protected:
    // Makes the list and the spin (the spin's object name given) into the layout's first row; the
    // page adds its buttons beside them.
    void CreateList(const QString& spinId, QLayout* buttons);
    // The list's columns; the default is one column as wide as the list less 16 pixels.
    virtual void AddColumns();
    virtual void ApplyColumnWidths();
    void OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The message for a spin step with nothing selected.
    virtual QString SpinNothingSelected() const { return QStringLiteral("Nie zaznaczono elementu"); }
    virtual QString ColumnTitle() const { return QString(); }

    // The page's table on the main connection.
    COrderedTable Table();

    COrderedTable::Kind m_kind;
};
