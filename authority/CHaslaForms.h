#pragma once
// The dictionaries of formal headings (form 171, HASLA_OS) and of subject headings (form 172,
// SLOWA_KL): every form of every heading in a grid with its state icon; add, modify, delete (formal: the
// whole group of a main form no description uses) and replace a heading in every description; the
// subject window also follows see-also references. Enter and a double click modify, Insert adds, Esc
// closes; the Delete key does nothing.

#include <QWidget>
#include <functional>

class CSQLConnection;
class CVEYGrid;
class QPushButton;

// The user's rights for the destructive commands (replace, group delete): with the multi-user mode on,
// only the administrator. The application gives a function that answers it for the current login;
// SetHeadingUserRights sets fixed values instead.
void SetHeadingUserRights(bool multiUser, bool administrator);
void SetHeadingRightsProvider(std::function<bool()> destructiveAllowed);
bool HeadingDestructiveAllowed();

class CHeadingsForm : public QWidget {
    Q_OBJECT
public:
    CHeadingsForm(bool formal, QWidget* parent, CSQLConnection* connection);
    ~CHeadingsForm() override;

    QPushButton* m_close = nullptr;   // 1343
    QPushButton* m_add = nullptr;     // 1344
    QPushButton* m_modify = nullptr;  // 1302
    QPushButton* m_delete = nullptr;  // 1065
    QPushButton* m_replace = nullptr; // 1806 / 1066
    QPushButton* m_seeAlso = nullptr; // 1018 (subject headings only)
    CVEYGrid* m_grid = nullptr;

    void OnInitialUpdate();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnReplace();
    void OnSeeAlso();
    void OnClose();
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleKey(int key);
    void SetUpGrid();
    void Seek(const QString& text);
    void DeleteFormal(int groupId, int headingId);
    void DeleteSubject(int id, const QString& shown, int row);
    // The question before a subject heading is deleted: a rejected form, a preferred form alone, or a
    // preferred form with rejected forms.
    QString SubjectDeleteQuestion(int id, int preferredId) const;
    void UpdateSeeAlso();

    bool m_formal;
    CSQLConnection* m_connection;
    bool m_initialised = false;
};

class CHaslaOsForm : public CHeadingsForm {
    Q_OBJECT
public:
    explicit CHaslaOsForm(QWidget* parent = nullptr, CSQLConnection* connection = nullptr)
        : CHeadingsForm(true, parent, connection)
    {
    }
};

class CHaslaPrzedForm : public CHeadingsForm {
    Q_OBJECT
public:
    explicit CHaslaPrzedForm(QWidget* parent = nullptr, CSQLConnection* connection = nullptr)
        : CHeadingsForm(false, parent, connection)
    {
    }
};
