#pragma once
// The list of formal headings a dialog collects before it stores them (one column "Hasło"): add a typed
// heading, add one picked from the dictionary, take one over (formal heading dialog), modify, remove,
// and turn a typed name into entries. The rules live in HeadingListRules; this control shows them and
// asks the user through the prompt and the picker.

#include "ui/CVEYListCtrl.h"
#include "HeadingListRules.h"

class CSQLConnection;

class CHeadingList : public CVEYListCtrl {
    Q_OBJECT
public:
    // A null connection means the application's main connection.
    explicit CHeadingList(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CHeadingList() override;

    void AddNew();
    void AddFromDictionary();
    void TakeOver();
    void Modify();
    int RemoveSelected();
    void OnEditKillFocus(const QString& text);
    // Appends without checks (the owner's loaded headings).
    void AppendLoaded(const QString& text, int id);
    // The group being modified: its own basic form cannot be taken over.
    void SetOwnGroup(int groupId) { m_rules.SetOwnGroup(groupId); }

    bool IsTakenOver(int id) const { return m_rules.IsTakenOver(id); }
    bool HasCatalogued() const { return m_rules.HasCatalogued(); }
    QString MergedTypeFlags() const { return m_rules.MergedTypeFlags(); }
    const HeadingListRules& Rules() const { return m_rules; }
    void Clear();

private:
    void Refresh();
    void Show(HeadingListRules::Refusal r);
    void AddTyped(const QString& name);

    CSQLConnection* m_connection;
    HeadingListRules m_rules;
};
