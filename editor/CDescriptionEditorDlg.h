#pragma once
// The description editor: the modal dialog in which a cataloguer creates or changes one catalogue
// description. The tree on the left holds the areas of the description (which pages, and where, depends
// on the document type and level); the page of the selected area stands on the right under a banner with
// its caption. Leaving a page writes it into the description; "&Zapisz" writes the page in view, asks
// (for a new description), adds new dictionary entries and saves the description with its indexes in one
// transaction (DescriptionSaver), and may stay open for a further volume, part or card.
//
// Use: construct on the stack, optionally set m_bBasedOnExisting or m_bCopiesMode, call one start
// operation (CreateNew, EditExisting, CreateFromBank, CreateFromImport), which runs the dialog modally;
// then refresh the caller's lists. The Start* forms fill the description and build the tree without
// running the dialog (tests show it themselves).

#include "DescriptionSaver.h"
#include "catalog/Opis.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class CCallNumberSubDlg;
class CHeadingsSubDlg;
class COpisSubDlg;
class CPreviewSubDlg;
class CSeriesSubDlg;
class CSQLConnection;
class CTitleSubDlg;
class CTitleTabsSubDlg;
class CVEYBannerStatic;
class CVolumeSubDlg;
class QPushButton;
class QStackedLayout;
class QTreeWidget;
class QTreeWidgetItem;

struct EditorPageEntry {
    COpisSubDlg* page = nullptr;
    int templateId = 0;
    COpisSubDlg* parent = nullptr;
    QString caption;
};

class CDescriptionEditorDlg : public QDialog {
    Q_OBJECT
public:
    // Null connections mean the application's main and bank connections.
    explicit CDescriptionEditorDlg(QWidget* parent = nullptr, CSQLConnection* mainConnection = nullptr,
                                   CSQLConnection* bankConnection = nullptr);
    ~CDescriptionEditorDlg() override;

    // ---- start operations (run the dialog modally) ----
    // IDOK after a save that closed the editor, IDCANCEL otherwise.
    int CreateNew(int major, int level);
    // mode (as-new flag) 0 modifies the description, 1 makes a new one on its basis; returns 1, 0 when
    // the description could not be read whole (the editor then does not open, and says why).
    int EditExisting(int typeCode, int descriptionId, int asNew);
    int CreateFromBank(int typeCode, int bankDescriptionId, int asNew);
    // The caller has appended the imported record's lines to m_opis.lines first.
    int CreateFromImport(int major, int level);

    // ---- the same without the modal run ----
    void StartNew(int major, int level);
    // False when the description could not be read whole: the reason has been shown and the editor must
    // not run, since a save would write what was not read over the stored description.
    [[nodiscard]] bool StartExisting(int typeCode, int descriptionId, int asNew);
    [[nodiscard]] bool StartFromBank(int typeCode, int bankDescriptionId, int asNew);
    void StartFromImport(int major, int level);

    // ---- pages ----
    // Refused (0) once the editor's window has been shown; else 1.
    int AddPage(COpisSubDlg* page, const QString& caption, COpisSubDlg* parent = nullptr);
    int ShowPage(int index);
    void NextPage();
    void PrevPage();
    // The switch to a page as the tree and the keys request it: the page in view is written back, the
    // new one shown and refreshed.
    void OnShowPageRequest(int index);
    void OnSave();
    // "Zam&knij" and Esc: the question "Czy na pewno chcesz anulować?" (none in copies mode).
    void reject() override;
    // The copies page's request to move copies to another description: the editor closes without a
    // question (the main window then opens the catalogue for the move).
    void OnMoveCopies();

    int PageCount() const { return int(m_pages.size()); }
    const EditorPageEntry& PageEntry(int index) const { return m_pages.at(size_t(index)); }
    int IndexOf(const COpisSubDlg* page) const;
    int CurrentIndex() const { return m_nCurrent; }
    COpisSubDlg* CurrentPage() const;
    QTreeWidgetItem* TreeItemOf(const COpisSubDlg* page) const { return m_items.value(page); }
    QString Caption() const { return m_strCaption; }
    int Major() const { return m_nMajor; }
    int Level() const { return m_nLevel; }
    const QString& RowVersion() const { return m_rowVersion; }

    // What the dictionary auto-add of the next save would enter (the pages' states as they are now).
    DictionaryAddInput DictionaryInput() const;

    // ---- state ----
    int m_nContinuation = 0;
    int m_bBasedOnExisting = 0;
    int m_bCopiesMode = 0;
    Opis m_opis;
    QPushButton* m_save = nullptr;     // 1 "&Zapisz"
    QPushButton* m_close = nullptr;    // 2 "Zam&knij"
    QWidget* m_frame = nullptr;        // 1006
    QTreeWidget* m_tree = nullptr;     // 1002
    CVEYBannerStatic* m_banner = nullptr; // 1005
    QString m_strMode;
    COpisSubDlg* m_initialPage = nullptr;
    DescriptionSaver m_saver;

    // The pages of this part of the editor.
    CTitleSubDlg* m_titlePage = nullptr;
    CHeadingsSubDlg* m_headingsPage = nullptr;
    CVolumeSubDlg* m_volumePage = nullptr;
    CCallNumberSubDlg* m_callNumberPage = nullptr;
    CTitleTabsSubDlg* m_titleTabsPage = nullptr;
    CSeriesSubDlg* m_seriesPage[2] = {};
    CPreviewSubDlg* m_previewPage = nullptr;
    // The pages whose classes are registered by template id (placeholders until they are).
    COpisSubDlg* m_bookNotesPage[4] = {};
    COpisSubDlg* m_notesPage[2] = {};
    COpisSubDlg* m_notesIsbnPage[2] = {};
    COpisSubDlg* m_publisherNumberPage[2] = {};
    COpisSubDlg* m_periodicalNotesPage = nullptr;
    COpisSubDlg* m_extentPage[2] = {};
    COpisSubDlg* m_playbackPage[2] = {};
    COpisSubDlg* m_carrierPage = nullptr;
    COpisSubDlg* m_versionPage = nullptr;
    COpisSubDlg* m_numberingPage = nullptr;
    COpisSubDlg* m_articleSourcePage = nullptr;
    COpisSubDlg* m_chapterPage = nullptr;
    COpisSubDlg* m_hostItemPage = nullptr;
    COpisSubDlg* m_volumePublicationPage = nullptr;
    COpisSubDlg* m_subjectHeadingsPage = nullptr;
    COpisSubDlg* m_cartographicPage[2] = {};
    COpisSubDlg* m_uniformTitlePage = nullptr;
    COpisSubDlg* m_coPublishedPage = nullptr;
    COpisSubDlg* m_copiesPage = nullptr;

    // Template ids of the page classes.
    enum PageTemplate {
        TPL_TITLE = 117, TPL_HEADINGS = 151, TPL_VOLUME = 119, TPL_CALL_NUMBER = 156, TPL_TITLE_TABS = 1623,
        TPL_SERIES = 462, TPL_PREVIEW = 165, TPL_BOOK_NOTES = 115, TPL_NOTES = 148, TPL_NOTES_ISBN = 355,
        TPL_PUBLISHER_NUMBER = 354, TPL_PERIODICAL_NOTES = 154, TPL_EXTENT = 126, TPL_PLAYBACK = 142,
        TPL_CARRIER = 179, TPL_VERSION = 149, TPL_NUMBERING = 152, TPL_ARTICLE_SOURCE = 175, TPL_CHAPTER = 176,
        TPL_HOST_ITEM = 178, TPL_VOLUME_PUBLICATION = 177, TPL_SUBJECT_HEADINGS = 122, TPL_CARTOGRAPHIC = 459,
        TPL_UNIFORM_TITLE = 474, TPL_CO_PUBLISHED = 475, TPL_COPIES = 164,
    };

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void BuildPages(int major, int level);
    void AddCommonPages();
    void OnTreeSelection(QTreeWidgetItem* item);
    void PostShowPage(int index);
    void ButtonsLastInTabOrder();
    COpisSubDlg* Own(COpisSubDlg* page);
    int RunModal();

    CSQLConnection* m_mainConnection;
    CSQLConnection* m_bankConnection;
    int m_nLevel = 0;
    int m_nMajor = 0;
    std::vector<std::unique_ptr<COpisSubDlg>> m_ownedPages;
    std::vector<EditorPageEntry> m_pages;
    QString m_strCaption = QStringLiteral("Untitled");
    int m_nCurrent = -1;
    QHash<const COpisSubDlg*, QTreeWidgetItem*> m_items;
    QStackedLayout* m_stack = nullptr;
    QString m_rowVersion;
    bool m_initialised = false;
    // The description's id when the window opened, and whether this window has stored it since: a
    // description stored here and not changed after asks nothing on closing.
    int m_idAtStart = 0;
    bool m_savedHere = false;
    bool StoredAndUnchanged();
    bool LoadedWhole(Loaded read, int descriptionId);
};
