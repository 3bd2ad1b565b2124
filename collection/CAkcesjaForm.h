#pragma once
// "Akcesja czasopism": the titles of periodicals in the catalogue and, for a chosen title, its periodical
// descriptions, which open in the description editor (reached through AccessionsHooks()). The holdings
// below a description are not handled here: "Dodaj", "Edytuj" and "Usuń" stay hidden.

#include "CCollectionForm.h"
#include <QWidget>
#include <functional>

class CSQLConnection;
class CVEYGrid;
class QPushButton;

// The description editor over a description for modification.
std::function<void(QWidget* parent, int descriptionId, int documentType)>& AccessionsEditDescription();

class CAkcesjaForm : public CCollectionForm {
    Q_OBJECT
public:
    explicit CAkcesjaForm(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CAkcesjaForm() override;

    CVEYGrid* Grid() const { return m_grid; }
    int Level() const { return m_level; }
    int TitleId() const { return m_titleId; }

    void ShowTitles();
    // From the titles level: the descriptions of the current row's title (saveView: a double-click keeps
    // the titles list to come back to).
    void ShowDescriptions(bool saveView);
    void EditDescription();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool HandleKey(int key) override;
    void OnDoubleClick();

    CSQLConnection* m_connection;
    CVEYGrid* m_grid;
    int m_level = 0;
    int m_titleId = 0;
    bool m_savedView = false;
    bool m_initialised = false;
};
