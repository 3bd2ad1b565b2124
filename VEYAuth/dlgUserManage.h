#pragma once
// Users page of the user-management sheet: the list of users and "&Dodaj", "&Zmień", "&Usuń"; each
// action ends the sheet with its code.

#include "AuthUser.h"

#include <QList>
#include <QWidget>
#include <functional>

class QPushButton;
class QTreeWidget;

class dlgUserManage : public QWidget {
    Q_OBJECT
public:
    explicit dlgUserManage(QWidget* parent = nullptr);

    QList<__user> m_users;  // read for this sheet
    bool m_multiUser = false;
    int m_chosenUserId = -1; // for a change or deletion

    // Ends the sheet with a code; set by the sheet.
    std::function<void(int)> m_endSheet;

    // The user's role as the list shows it.
    static QString RoleText(const __user& user);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fill();
    void SizeColumns();
    // Takes the marked item's user as the chosen one; false (after the message) when none is marked.
    bool ChooseMarked();
    void EndWith(int code);

    QTreeWidget* m_list;
    QPushButton* m_btnAdd;
    QPushButton* m_btnChange;
    QPushButton* m_btnDelete;
};
