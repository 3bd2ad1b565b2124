#pragma once
// The base of every field page of the description editor. A page edits one area of the editor's
// description (an Opis the editor owns): its window is created the first time the editor shows it, and
// then (for a stored description) it fills its controls from the description; SaveFields writes them back
// when the cataloguer leaves the page and, for the page in view, when the description is saved;
// RefreshFields runs at every switch to the page. A page never writes to the database.
//
// Pages that other parts of the editor add later are registered by template id (RegisterPage); until a
// page class is registered the editor holds a placeholder page in its place in the tree.

#include "DictionaryAutoAdd.h"

#include <QString>
#include <QWidget>
#include <functional>

class CDescriptionEditorDlg;
class Opis;

class COpisSubDlg : public QWidget {
    Q_OBJECT
public:
    explicit COpisSubDlg(int templateId, QWidget* parent = nullptr);
    ~COpisSubDlg() override;

    int TemplateId() const { return m_templateId; }
    void SetOpis(Opis* opis) { m_opis = opis; }
    Opis* GetOpis() const { return m_opis; }
    void SetOwner(CDescriptionEditorDlg* owner) { m_owner = owner; }
    CDescriptionEditorDlg* Owner() const { return m_owner; }

    // Flags the editor sets before it adds a page (their meaning is the page's own).
    int m_nLevelFlag = 0;   // 1: the page serves the volume or part level
    int m_nTypeFlag = 0;    // document kind served by a page shared between kinds
    int m_nSoundFlag = 0;   // 1: sound recordings

    // Creates the page's controls and fills them (OnInitDialog) once; later calls do nothing.
    void Create();
    bool IsCreated() const { return m_created; }

    virtual void RefreshFields() {}
    // Writes what the page shows into the description. Every page overrides it; the base reports.
    virtual void SaveFields();
    // What the page offers to the dictionary auto-add of the save (its responsibility, publisher and
    // place fields with their boxes); the base offers nothing.
    virtual void DictionaryOffer(DictionaryAddPage& page) const { Q_UNUSED(page); }
    // The control that takes the focus when the page is shown.
    virtual QWidget* FocusWidget() const { return nullptr; }

    // The dictionary dialog of a kind (Part of the authority files), opened with text; true on OK with
    // the chosen text in text and the separator choice in semicolon. Tests replace it.
    using DictionaryRunner = std::function<bool(QWidget* parent, int kind, QString& text, bool& semicolon)>;
    static DictionaryRunner& RunDictionary();
    static bool PickFromDictionary(QWidget* parent, int kind, QString& text, bool* semicolon = nullptr);

    // Factories of the page classes by template id.
    using Factory = std::function<COpisSubDlg*()>;
    static void RegisterPage(int templateId, Factory factory);
    // A new page of the template: the registered class, else a placeholder.
    static COpisSubDlg* MakePage(int templateId);

    // Option n (0 to 5) of the cataloguing options of the run (0 when the settings are not loaded).
    static int CatalogOption(int option);

protected:
    // Builds the controls and, for a stored description, fills them.
    virtual void OnInitDialog() {}
    // True when the description is not new: the page fills its controls from it.
    bool FillFromDescription() const;
    void keyPressEvent(QKeyEvent* event) override;

    Opis* m_opis = nullptr;
    CDescriptionEditorDlg* m_owner = nullptr;

private:
    int m_templateId;
    bool m_created = false;
};

// The page in the place of a page class the program does not have yet: it shows the area's name and
// leaves the description as it was loaded.
class CPlaceholderSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    explicit CPlaceholderSubDlg(int templateId);
    void SaveFields() override {}

protected:
    void OnInitDialog() override;
};

// Joining a text picked from a dictionary to a field's text.
namespace FieldJoin {
// Statements of responsibility: the chosen text into an empty field, else old text, "; " (semicolon
// choice) or ", ", the chosen text.
QString Responsibility(const QString& old, const QString& chosen, bool semicolon);
// A title entry: cut at the first " : " that stands after the first character; before it the title,
// after it the other title information (empty when there is no such separator).
void SplitTitle(const QString& chosen, QString& title, QString& rest);
} // namespace FieldJoin
