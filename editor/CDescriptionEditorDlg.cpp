/*
 * Runs the modal editor of one catalogue description: a tree of pages on the left, the page in
 * view on the right, and a single m_opis that the pages share. A Start function fills m_opis and
 * calls BuildPages, which picks the pages for the document type. This has to happen before the
 * window is first shown, because OnInitDialog then builds the tree from m_pages and AddPage
 * refuses further pages. A page change saves the old page's fields into m_opis, shows the new page
 * and refreshes it from m_opis. OnSave writes m_opis through the saver and then closes or prepares
 * a further description, while reject decides whether closing needs a question.
 */
#include "CDescriptionEditorDlg.h"

#include "CCallNumberSubDlg.h"
#include "CHeadingsSubDlg.h"
#include "COpisSubDlg.h"
#include "CPreviewSubDlg.h"
#include "CSeriesSubDlg.h"
#include "CTitleSubDlg.h"
#include "CTitleTabsSubDlg.h"
#include "CVolumeSubDlg.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYBannerStatic.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

// A null connection falls back to the application's own. Page objects are made here for every
// document type, but only those BuildPages passes to AddPage get into the tree.
CDescriptionEditorDlg::CDescriptionEditorDlg(QWidget* parent, CSQLConnection* mainConnection, CSQLConnection* bankConnection)
    : QDialog(parent)
    , m_mainConnection(mainConnection ? mainConnection : &VeyApp().m_mainConnection)
    , m_bankConnection(bankConnection ? bankConnection : &VeyApp().m_bankConnection)
{
    setModal(true);
    resize(860, 600);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("c1002"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_tree->setMouseTracking(true); // track-select look
    m_tree->setFixedWidth(230);
    m_banner = new CVEYBannerStatic(this);
    m_banner->setObjectName(QStringLiteral("c1005"));
    m_banner->setFixedHeight(30);
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("c1006"));
    m_stack = new QStackedLayout(m_frame);
    m_stack->setContentsMargins(2, 2, 2, 2);
    m_save = new QPushButton(QStringLiteral("&Zapisz"), this);
    m_save->setDefault(true);
    m_close = new QPushButton(QStringLiteral("Zam&knij"), this);
    // Buttons in a dialog are auto-default unless told otherwise and take over Enter when focused;
    // with this off, m_save stays the default.
    m_close->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(m_banner);
    right->addWidget(m_frame, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    connect(m_save, &QPushButton::clicked, this, &CDescriptionEditorDlg::OnSave);
    connect(m_close, &QPushButton::clicked, this, &CDescriptionEditorDlg::reject);
    // Fires for changes made by code as well as by the user, which is why OnInitDialog and
    // ShowPage block the tree's signals while they set items.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnTreeSelection(item); });
    auto* up = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), this);
    // The shortcut works while the focus is in the dialog or in any of its children, so also from
    // inside a page's fields.
    up->setContext(Qt::WidgetWithChildrenShortcut);
    connect(up, &QShortcut::activated, this, &CDescriptionEditorDlg::PrevPage);
    auto* down = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), this);
    down->setContext(Qt::WidgetWithChildrenShortcut);
    connect(down, &QShortcut::activated, this, &CDescriptionEditorDlg::NextPage);

    // The page objects live as long as the editor; their windows come into being when first shown.
    m_titlePage = static_cast<CTitleSubDlg*>(Own(new CTitleSubDlg));
    m_headingsPage = static_cast<CHeadingsSubDlg*>(Own(new CHeadingsSubDlg));
    m_volumePage = static_cast<CVolumeSubDlg*>(Own(new CVolumeSubDlg));
    m_callNumberPage = static_cast<CCallNumberSubDlg*>(Own(new CCallNumberSubDlg));
    m_titleTabsPage = static_cast<CTitleTabsSubDlg*>(Own(new CTitleTabsSubDlg));
    // The loop variable is a reference to the pointer, so the assignment fills the member array
    // itself.
    for (CSeriesSubDlg*& p : m_seriesPage)
        p = static_cast<CSeriesSubDlg*>(Own(new CSeriesSubDlg));
    m_previewPage = static_cast<CPreviewSubDlg*>(Own(new CPreviewSubDlg));
    auto make = [this](int templateId) { return Own(COpisSubDlg::MakePage(templateId)); };
    // BuildPages uses entries 0 and 1 for types 1 and 8, and entries 2 and 3 with the sound flag
    // for type 2; within each pair the second entry belongs to the volume.
    for (COpisSubDlg*& p : m_bookNotesPage)
        p = make(TPL_BOOK_NOTES);
    // Two of each, because a two-level description shows the same kind of page twice: index 0 for
    // the whole description and index 1 under the volume page.
    for (int i = 0; i < 2; ++i) {
        m_notesPage[i] = make(TPL_NOTES);
        m_notesIsbnPage[i] = make(TPL_NOTES_ISBN);
        m_publisherNumberPage[i] = make(TPL_PUBLISHER_NUMBER);
        m_extentPage[i] = make(TPL_EXTENT);
        m_playbackPage[i] = make(TPL_PLAYBACK);
        m_cartographicPage[i] = make(TPL_CARTOGRAPHIC);
    }
    m_periodicalNotesPage = make(TPL_PERIODICAL_NOTES);
    m_carrierPage = make(TPL_CARRIER);
    m_versionPage = make(TPL_VERSION);
    m_numberingPage = make(TPL_NUMBERING);
    m_articleSourcePage = make(TPL_ARTICLE_SOURCE);
    m_chapterPage = make(TPL_CHAPTER);
    m_hostItemPage = make(TPL_HOST_ITEM);
    m_volumePublicationPage = make(TPL_VOLUME_PUBLICATION);
    m_subjectHeadingsPage = make(TPL_SUBJECT_HEADINGS);
    m_uniformTitlePage = make(TPL_UNIFORM_TITLE);
    m_coPublishedPage = make(TPL_CO_PUBLISHED);
    m_copiesPage = make(TPL_COPIES);
}

CDescriptionEditorDlg::~CDescriptionEditorDlg()
{
    // The tree map and the page entries refer to pages by plain pointer, so they are emptied
    // before the list that holds the pages themselves.
    m_items.clear();
    m_pages.clear();
    m_ownedPages.clear();
}

// Hands back the pointer it was given, so a page can be created, registered and assigned in one
// expression. Callers cast back to the class they have just constructed, which keeps the
// static_cast valid.
COpisSubDlg* CDescriptionEditorDlg::Own(COpisSubDlg* page)
{
    m_ownedPages.emplace_back(page);
    return page;
}

namespace {
// The number a text begins with, as the C library reads it (0 when it begins with none).
int LeadingNumber(const QString& text)
{
    // Keeps an optional sign and the digits after it: "12abc" gives 12 and "-3" gives -3. For
    // "abc" or a lone "-" toInt fails and returns 0, as it does for a number too large for int.
    const QString t = text.trimmed();
    int end = 0;
    if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+')))
        ++end;
    // isDigit also accepts digits of other scripts; the limit of 128 leaves only 0 to 9.
    while (end < t.size() && t[end].isDigit() && t[end].unicode() < 128)
        ++end;
    return t.left(end).toInt();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Start operations

void CDescriptionEditorDlg::StartNew(int major, int level)
{
    m_nMajor = major;
    m_nLevel = level;
    m_opis.SetNewType(major, level, m_mainConnection);
    // Has to be set before BuildPages, which appends the document type to this text and then takes
    // the result as the window caption.
    m_strMode = QStringLiteral("Tworzenie nowego");
    BuildPages(major, level);
}

// Returns false, with no pages built, when the description was not read whole; the caller must not
// run the dialog then.
bool CDescriptionEditorDlg::StartExisting(int typeCode, int descriptionId, int asNew)
{
    // The type code holds the major type in the tens and the level in the units: 12 is major 1,
    // level 2.
    m_nMajor = typeCode / 10;
    m_nLevel = typeCode % 10;
    if (asNew) {
        m_opis.isCopy = true;
        if (m_bBasedOnExisting)
            m_strMode = QStringLiteral("Tworzenie na podstawie istniejącego");
    } else {
        m_opis.isCopy = false;
    }
    if (!LoadedWhole(m_opis.Load(descriptionId, m_mainConnection, 0), descriptionId))
        return false;
    // Only a description edited in place keeps the row version it was read with, for OnSave to
    // hand to the saver. A copy is saved as new, and OnSave starts that save with an empty
    // version.
    if (asNew)
        m_opis.isCopy = true;
    else
        m_rowVersion = m_opis.rowVersion;
    if (!m_bCopiesMode && !m_bBasedOnExisting)
        m_strMode = QStringLiteral("Modyfikacja istniejącego");
    BuildPages(m_nMajor, m_nLevel);
    // Only a wish: if BuildPages did not add the copies page for this type, OnInitDialog falls
    // back to the first page.
    if (m_bCopiesMode)
        m_initialPage = m_copiesPage;
    return true;
}

// A description is edited only as it was read whole: a failed read, a missing row or a missed dictionary
// text is shown (the missed text already was) and the editor does not open.
bool CDescriptionEditorDlg::LoadedWhole(Loaded read, int descriptionId)
{
    const QString id = QString::number(descriptionId);
    if (read == Loaded::Failed)
        VeyMessageBox(QStringLiteral("Nie udało się odczytać opisu o id = %1. Opis nie zostanie otwarty do edycji.").arg(id),
                      Vey::MB_OK | Vey::MB_ICONERROR);
    else if (read == Loaded::NoRow)
        VeyMessageBox(QStringLiteral("Opis o id = %1 nie istnieje.").arg(id), Vey::MB_OK | Vey::MB_ICONERROR);
    else if (!m_opis.ReadWhole())
        VeyMessageBox(QStringLiteral("Opis o id = %1 nie został odczytany w całości i nie zostanie otwarty do edycji.").arg(id),
                      Vey::MB_OK | Vey::MB_ICONERROR);
    // Tested apart from the messages, so any result other than a whole row refuses the edit.
    return read == Loaded::Row && m_opis.ReadWhole();
}

bool CDescriptionEditorDlg::StartFromBank(int typeCode, int bankDescriptionId, int asNew)
{
    m_nMajor = typeCode / 10;
    m_nLevel = typeCode % 10;
    // The bank read shows its own messages.
    if (m_opis.LoadFromBank(bankDescriptionId, m_mainConnection, m_bankConnection, 0) != Loaded::Row)
        return false;
    // A bank description always becomes a new library description: its number belongs to the bank, and
    // a rewrite under it would overwrite whatever library description has the same number.
    Q_UNUSED(asNew);
    // Sends OnSave into its branch for new descriptions and keeps StoredAndUnchanged false, so
    // closing before a save asks first.
    m_opis.isCopy = true;
    m_strMode = QStringLiteral("Tworzenie opisu pobranego z banku");
    BuildPages(m_nMajor, m_nLevel);
    return true;
}

void CDescriptionEditorDlg::StartFromImport(int major, int level)
{
    m_nMajor = major;
    m_nLevel = level;
    m_opis.InitNew(major, level, m_mainConnection);
    m_strMode = QStringLiteral("Tworzenie nowego");
    // As with a bank description, the first save takes the branch for new descriptions and closing
    // without one asks.
    m_opis.isCopy = true;
    BuildPages(major, level);
}

int CDescriptionEditorDlg::RunModal()
{
    // exec shows the window, and the first showEvent builds the tree, so the Start function must
    // have finished by now.
    return exec() == QDialog::Accepted ? Vey::IDOK : Vey::IDCANCEL;
}

// Returns IDOK or IDCANCEL, like CreateFromImport. EditExisting and CreateFromBank return 1 or 0
// instead.
int CDescriptionEditorDlg::CreateNew(int major, int level)
{
    StartNew(major, level);
    return RunModal();
}

// The result tells whether the editor opened, not whether anything was saved: 1 comes back even
// after the user cancels.
int CDescriptionEditorDlg::EditExisting(int typeCode, int descriptionId, int asNew)
{
    if (!StartExisting(typeCode, descriptionId, asNew))
        return 0;
    RunModal();
    return 1;
}

int CDescriptionEditorDlg::CreateFromBank(int typeCode, int bankDescriptionId, int asNew)
{
    if (!StartFromBank(typeCode, bankDescriptionId, asNew))
        return 0;
    RunModal();
    return 1;
}

int CDescriptionEditorDlg::CreateFromImport(int major, int level)
{
    StartFromImport(major, level);
    return RunModal();
}

// ---------------------------------------------------------------------------------------------------------
// The page tree

int CDescriptionEditorDlg::AddPage(COpisSubDlg* page, const QString& caption, COpisSubDlg* parent)
{
    // Once OnInitDialog has run the tree is fixed, and a page added later would have an index but
    // no tree item.
    if (m_initialised || !page)
        return 0;
    // The pages point at the editor's m_opis itself, so OnSave must reload it in place rather than
    // replace it with another object.
    page->SetOpis(&m_opis);
    page->SetOwner(this);
    // The position in m_pages is the page's index everywhere: in the tree items, in PostShowPage
    // and for Ctrl+Up and Ctrl+Down. A parent must be added before its children, or OnInitDialog
    // finds no item for it and puts the children at the top level.
    m_pages.push_back({page, page->TemplateId(), parent, caption});
    return 1;
}

// The closing pages shared by the document types. Type 6 and the copies mode of type 7 add their
// own selection instead.
void CDescriptionEditorDlg::AddCommonPages()
{
    AddPage(m_subjectHeadingsPage, QStringLiteral("Hasła przedmiotowe"));
    AddPage(m_previewPage, QStringLiteral("Karta katalogowa"));
    AddPage(m_copiesPage, QStringLiteral("Egzemplarze"));
}

// Sets the flags on the pages before they are created, adds them in tree order and completes the
// caption. It appends to m_pages without clearing it, so it is meant to run once per editor
// object.
void CDescriptionEditorDlg::BuildPages(int major, int level)
{
    m_nMajor = major;
    m_nLevel = level;
    const QString titleCaption = QStringLiteral("Strefa tytułu i ozn. odp.");
    const QString coPublished = QStringLiteral("Pozycje współwydane");
    const QString publication = QStringLiteral("Strefa wydania i opis fizyczny");
    const QString publicationShort = QStringLiteral("Strefa wydania i opis fiz.");
    const QString others = QStringLiteral("Pozostałe strefy");
    const QString series = QStringLiteral("Strefa serii");
    const QString cycles = QStringLiteral("Strefa cykli");
    const QString volume = QStringLiteral("Opis tomu");
    const QString part = QStringLiteral("Opis części");
    const QString oneLevel = QStringLiteral("jednoczęściowy lub wieloczęściowy na jednym poziomie");
    const QString badType = QStringLiteral("Błędny typ dokumentu");

    // Returns the page it has set, so the call can stand inside AddPage. The flags let one page
    // class serve several types: m_extentPage[0] gets type flag 0 for major 1, 3 for major 3 and 8
    // for major 8.
    auto flags = [](COpisSubDlg* page, int level, int type = 0, int sound = 0) {
        page->m_nLevelFlag = level;
        page->m_nTypeFlag = type;
        page->m_nSoundFlag = sound;
        return page;
    };
    auto title = [&](int bookKind) {
        m_titlePage->m_nBookKind = bookKind;
        AddPage(m_titlePage, titleCaption);
    };
    // The index both picks the page and becomes its m_nLevel: 0 for the whole description, 1 for
    // the volume.
    auto seriesPage = [&](int index, const QString& caption, COpisSubDlg* parent = nullptr) {
        m_seriesPage[index]->m_nLevel = index;
        AddPage(m_seriesPage[index], caption, parent);
    };

    switch (major) {
    case 1:
        m_strMode += QStringLiteral(" opisu - książka ");
        if (level == 1) {
            m_strMode += QStringLiteral("jednotomowa lub wielotomowa na jednym poziomie");
            title(1);
            m_volumePage->m_nPartWording = 0;
            AddPage(m_volumePage, volume);
            AddPage(m_titleTabsPage, coPublished);
            AddPage(flags(m_extentPage[0], 0, 0), publication);
            AddPage(flags(m_bookNotesPage[0], 0, 0, 0), others);
            seriesPage(0, series);
        } else if (level == 2) {
            m_strMode += QStringLiteral("wielotomowa na dwóch poziomach");
            title(1);
            AddPage(m_titleTabsPage, coPublished);
            AddPage(flags(m_extentPage[0], 0, 0), publication);
            AddPage(flags(m_bookNotesPage[0], 0, 0, 0), others);
            seriesPage(0, series);
            m_volumePage->m_nPartWording = 0;
            // At two levels the volume page follows the pages of the whole description and is
            // added before the three that hang under it. At one level it stands second and has no
            // children.
            AddPage(m_volumePage, volume);
            AddPage(flags(m_extentPage[1], 1, 0), publicationShort, m_volumePage);
            AddPage(flags(m_bookNotesPage[1], 1, 0, 0), others, m_volumePage);
            seriesPage(1, series, m_volumePage);
        } else {
            VeyMessageBox(badType, Vey::MB_OK);
        }
        AddCommonPages();
        break;
    case 2:
        m_strMode += QStringLiteral(" opisu - dokument dźwiękowy ");
        if (level == 1) {
            m_strMode += oneLevel;
            title(1);
            m_volumePage->m_nPartWording = 1;
            AddPage(m_volumePage, part);
            AddPage(m_uniformTitlePage, QStringLiteral("Tytuł ujednolicony"));
            AddPage(m_coPublishedPage, coPublished);
            AddPage(flags(m_playbackPage[0], 0), publication);
            AddPage(flags(m_bookNotesPage[2], 0, 0, 1), others);
            seriesPage(0, series);
        } else if (level == 2) {
            m_strMode += QStringLiteral(" wieloczęściowa na dwóch poziomach");
            title(1);
            AddPage(m_titleTabsPage, coPublished);
            AddPage(flags(m_playbackPage[0], 0), publication);
            AddPage(flags(m_bookNotesPage[2], 0, 0, 1), others);
            seriesPage(0, series);
            m_volumePage->m_nPartWording = 1;
            AddPage(m_volumePage, part);
            AddPage(flags(m_playbackPage[1], 1), publicationShort, m_volumePage);
            AddPage(flags(m_bookNotesPage[3], 1, 0, 1), others, m_volumePage);
            seriesPage(1, series, m_volumePage);
        } else {
            VeyMessageBox(badType, Vey::MB_OK);
        }
        AddCommonPages();
        break;
    case 3:
    case 4:
    case 5: {
        // Films, electronic documents and printed music differ in their publication and notes pages.
        static const char* const words[] = {" opisu - dokument filmowy ", " opisu - dokument elektroniczny ",
                                            " opisu - druk muzyczny "};
        // Majors 3 to 5 map to indexes 0 to 2, so major 5 takes the third text.
        m_strMode += QString::fromUtf8(words[major - 3]);
        // Films share the extent page with books, told apart by type flag 3; majors 4 and 5 use
        // the carrier page with their own number as the flag.
        COpisSubDlg* pub = major == 3 ? flags(m_extentPage[0], 0, 3) : flags(m_carrierPage, 0, major);
        // Rows are the level of the page and columns the major type less 3. For the volume level
        // of major 4 the entry is notes[1][1], which is m_notesIsbnPage[1].
        COpisSubDlg* const notes[2][3] = {{m_notesPage[0], m_notesIsbnPage[0], m_publisherNumberPage[0]},
                                          {m_notesPage[1], m_notesIsbnPage[1], m_publisherNumberPage[1]}};
        if (level == 1) {
            m_strMode += oneLevel;
            title(1);
            // Major 5 takes wording 0, while majors 3 and 4 take 1; the two-level branch below
            // makes the same choice.
            m_volumePage->m_nPartWording = major == 5 ? 0 : 1;
            AddPage(m_volumePage, part);
            if (major == 5) {
                AddPage(m_uniformTitlePage, QStringLiteral("Tytuł ujednolicony"));
                AddPage(m_coPublishedPage, coPublished);
            } else {
                AddPage(m_titleTabsPage, coPublished);
            }
            AddPage(pub, publication);
            AddPage(flags(notes[0][major - 3], 0), others);
            seriesPage(0, cycles);
        } else if (level == 2) {
            m_strMode += QStringLiteral(" wieloczęściowy na dwóch poziomach");
            title(1);
            AddPage(m_titleTabsPage, coPublished);
            AddPage(pub, publication);
            AddPage(flags(notes[0][major - 3], 0), others);
            seriesPage(0, cycles);
            m_volumePage->m_nPartWording = major == 5 ? 0 : 1;
            AddPage(m_volumePage, part);
            AddPage(m_versionPage, publicationShort, m_volumePage);
            AddPage(flags(notes[1][major - 3], 1), others, m_volumePage);
            seriesPage(1, cycles, m_volumePage);
        } else {
            VeyMessageBox(badType, Vey::MB_OK);
        }
        AddCommonPages();
        break;
    }
    case 6: {
        m_strMode += QStringLiteral(" opisu - kartoteka ");
        m_titlePage->m_nOtherMaterial = level == 4 ? 1 : 0;
        title(0);
        static const char* const words[] = {"- artykuł z czasopisma", "- rozdział (fragment) książki", "- odrębna praca",
                                            "- książka (całość)", "- inny materiał biblioteczny"};
        COpisSubDlg* const levelPages[] = {m_articleSourcePage, m_chapterPage, m_hostItemPage, m_volumePublicationPage};
        // Each level from 0 to 4 has its wording, but only 0 to 3 have a source page. Level 1
        // takes words[1] and m_chapterPage; level 4 gets no such page and is marked by
        // m_nOtherMaterial instead.
        if (level >= 0 && level <= 4) {
            m_strMode += QString::fromUtf8(words[level]);
            if (level <= 3)
                AddPage(levelPages[level], others);
        } else {
            VeyMessageBox(badType, Vey::MB_OK);
        }
        AddPage(m_subjectHeadingsPage, QStringLiteral("Hasła przedmiotowe"));
        AddPage(m_callNumberPage, QStringLiteral("Adnotacja i sygnatura"));
        AddPage(m_previewPage, QStringLiteral("Karta katalogowa"));
        break;
    }
    case 7:
        if (m_bCopiesMode) {
            // Assigned, not appended: whatever the Start function put into m_strMode is replaced.
            // In this mode only the card and the copies are offered.
            m_strMode = QStringLiteral("Akcesja czasopism");
            AddPage(m_previewPage, QStringLiteral("Karta katalogowa"));
            AddPage(m_copiesPage, QStringLiteral("Egzemplarze"));
            break;
        }
        m_strMode += QStringLiteral(" opisu - czasopismo");
        AddPage(m_headingsPage, titleCaption);
        AddPage(m_numberingPage, publication);
        AddPage(m_periodicalNotesPage, others);
        seriesPage(0, series);
        AddCommonPages();
        break;
    case 8:
        m_strMode += QStringLiteral(" opisu - dokument kartograficzny ");
        // The pages up to the series are the same for both levels, so they are added before the
        // level is looked at.
        title(1);
        AddPage(m_titleTabsPage, coPublished);
        AddPage(flags(m_cartographicPage[0], 0), QStringLiteral("Strefa Specjalna"));
        AddPage(flags(m_extentPage[0], 0, 8), publication);
        AddPage(flags(m_bookNotesPage[0], 0, 0, 0), others);
        seriesPage(0, series);
        if (level == 1) {
            m_strMode += oneLevel;
            m_volumePage->m_nPartWording = 0;
            AddPage(m_volumePage, part);
        } else if (level == 2) {
            m_strMode += QStringLiteral("wieloczęściowy na dwóch poziomach");
            m_volumePage->m_nPartWording = 1;
            AddPage(m_volumePage, part);
            AddPage(flags(m_cartographicPage[1], 1), QStringLiteral("Strefa Specjalna"), m_volumePage);
            AddPage(flags(m_extentPage[1], 1, 8), publicationShort, m_volumePage);
            AddPage(flags(m_bookNotesPage[1], 1, 0, 0), others, m_volumePage);
            seriesPage(1, series, m_volumePage);
        }
        AddCommonPages();
        break;
    default:
        VeyMessageBox(QStringLiteral("Błędny rodzaj dokumentu!-"), Vey::MB_OK);
        return;
    }
    // Taken last, when the type and level wordings are complete; OnInitDialog makes it the window
    // title.
    m_strCaption = m_strMode;
}

int CDescriptionEditorDlg::IndexOf(const COpisSubDlg* page) const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].page == page)
            return int(i);
    // -1 means the page object exists but was not added for this document type. DictionaryInput
    // and OnSave rely on that to pass over such pages.
    return -1;
}

// Null when m_nCurrent lies outside m_pages, so callers test the result before using it.
COpisSubDlg* CDescriptionEditorDlg::CurrentPage() const
{
    return m_nCurrent >= 0 && size_t(m_nCurrent) < m_pages.size() ? m_pages[size_t(m_nCurrent)].page : nullptr;
}

void CDescriptionEditorDlg::showEvent(QShowEvent* event)
{
    // A window can be shown more than once, but the tree is built only the first time, before the
    // base class handles the event.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDescriptionEditorDlg::OnInitDialog()
{
    m_initialised = true;
    // Remembered so that StoredAndUnchanged can tell a record stored while the window was open,
    // whose id differs, from the one it was opened with.
    m_idAtStart = m_opis.GetId();
    if (m_bCopiesMode) {
        // Hiding alone would leave the button as the default for Enter, so it is disabled and
        // loses that role too. OnSave also returns at once in this mode.
        m_save->hide();
        m_save->setEnabled(false);
        m_save->setDefault(false);
        m_tree->setRootIsDecorated(false);
    }
    m_nContinuation = 0;
    setWindowTitle(m_strCaption);
    QFont bannerFont(QStringLiteral("Verdana"));
    bannerFont.setPixelSize(14);
    bannerFont.setWeight(QFont::Bold);
    m_banner->setFont(bannerFont);
    m_banner->m_faceName = QStringLiteral("Verdana");
    m_banner->m_watermark = QStringLiteral("VEY Lumetra");

    // Holds to the end of the function, so neither filling the tree nor showing the first page
    // posts a page request.
    const QSignalBlocker block(m_tree);
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const EditorPageEntry& e = m_pages[i];
        QTreeWidgetItem* parentItem = e.parent ? m_items.value(e.parent) : nullptr;
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
        item->setText(0, e.caption);
        // The item carries the page's index in m_pages, which OnTreeSelection reads back.
        item->setData(0, Qt::UserRole, int(i));
        m_items.insert(e.page, item);
    }
    m_tree->expandAll();
    // At least as wide as the longest page name in the tree's font, with its indentation.
    const QAbstractItemModel* model = m_tree->model();
    // Walks the tree recursively and adds one indentation step per depth. With an indentation of
    // 20 and a decorated root, a top item adds 20 to its text width and a page under the volume
    // adds 40.
    const std::function<int(const QModelIndex&, int)> widest = [&](const QModelIndex& parent, int depth) {
        int w = 0;
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            w = std::max({w, m_tree->sizeHintForIndex(index).width() + depth * m_tree->indentation(), widest(index, depth + 1)});
        }
        return w;
    };
    // Never narrower than the 230 set in the constructor; the frame is counted on both sides.
    m_tree->setFixedWidth(qMax(230, widest(QModelIndex(), m_tree->rootIsDecorated() ? 1 : 0) + 2 * m_tree->frameWidth()));

    int first = m_initialPage ? IndexOf(m_initialPage) : 0;
    if (first < 0)
        first = 0;
    // m_nCurrent moves only when the page could be shown, and the fields are filled afterwards,
    // because ShowPage itself does neither.
    if (ShowPage(first)) {
        m_nCurrent = first;
        if (COpisSubDlg* page = CurrentPage())
            page->RefreshFields();
    }
    if (const CProgramSettings* s = VeyApp().m_settings) {
        s->SetDlgFont(m_save);
        s->SetDlgFont(m_close);
    }
}

// Hides the page in view, creates the wanted one on first use and gives it the focus. It neither
// saves the old page nor updates m_nCurrent; callers save before the call and set the index after
// it. For an invalid index it returns 0, with the banner already cleared and the old page already
// hidden.
int CDescriptionEditorDlg::ShowPage(int index)
{
    m_banner->setText(QString());
    if (COpisSubDlg* current = CurrentPage())
        current->hide();
    if (index < 0 || size_t(index) >= m_pages.size() || !m_pages[size_t(index)].page)
        return 0;
    const EditorPageEntry& e = m_pages[size_t(index)];
    m_banner->setText(e.caption);
    COpisSubDlg* page = e.page;
    if (!page->IsCreated()) {
        m_stack->addWidget(page);
        // Made while hidden, so that its controls show with it at once below: controls added to a page in
        // view show only later, and none of them could take the keyboard now.
        page->hide();
        page->Create();
    }
    m_stack->setCurrentWidget(page);
    page->show();
    ButtonsLastInTabOrder();
    if (QWidget* focus = page->FocusWidget())
        focus->setFocus();
    else
        page->setFocus();
    if (QTreeWidgetItem* item = m_items.value(page)) {
        // m_nCurrent still holds the old index here, so without the block OnTreeSelection would
        // take this for a user's choice and post the page again.
        const QSignalBlocker block(m_tree);
        m_tree->setCurrentItem(item);
    }
    return 1;
}

// Tab goes through the window as it is laid out: the page list on the left, the fields of the page in view,
// then "Zapisz" and "Zamknij". A page's controls join the window's chain when the page is made, behind
// the buttons, so the buttons are put back behind them.
void CDescriptionEditorDlg::ButtonsLastInTabOrder()
{
    QWidget* last = nullptr;
    // The focus chain is a ring, so the walk starts after the dialog and ends on reaching it
    // again. What remains in last is the final focusable control other than the two buttons.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (w != m_save && w != m_close && w->focusPolicy() != Qt::NoFocus && isAncestorOf(w))
            last = w;
    if (!last)
        return;
    // setTabOrder places its second widget behind its first, so m_save has to be in place before
    // m_close is put behind it.
    QWidget::setTabOrder(last, m_save);
    QWidget::setTabOrder(m_save, m_close);
}

void CDescriptionEditorDlg::OnTreeSelection(QTreeWidgetItem* item)
{
    // The current item can be null, for instance when the tree loses its selection.
    if (!item)
        return;
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index != m_nCurrent)
        PostShowPage(index);
}

void CDescriptionEditorDlg::PostShowPage(int index)
{
    // Queued, so the page changes only after the tree's or shortcut's handler has returned, not in
    // the middle of it. With this as the context object, Qt drops the call if the editor is gone
    // by then.
    QMetaObject::invokeMethod(this, [this, index] { OnShowPageRequest(index); }, Qt::QueuedConnection);
}

void CDescriptionEditorDlg::OnShowPageRequest(int index)
{
    // Must run while m_nCurrent still names the old page; afterwards its last edits would not
    // reach m_opis before the new page reads it.
    if (COpisSubDlg* current = CurrentPage())
        current->SaveFields();
    if (ShowPage(index)) {
        m_nCurrent = index;
        CurrentPage()->RefreshFields();
    }
}

// Follows the order of m_pages, so it also steps through the pages under the volume, and does
// nothing on the last page.
void CDescriptionEditorDlg::NextPage()
{
    if (m_nCurrent + 1 < int(m_pages.size()))
        PostShowPage(m_nCurrent + 1);
}

void CDescriptionEditorDlg::PrevPage()
{
    if (m_nCurrent - 1 >= 0)
        PostShowPage(m_nCurrent - 1);
}

// ---------------------------------------------------------------------------------------------------------
// Saving and closing

DictionaryAddInput CDescriptionEditorDlg::DictionaryInput() const
{
    DictionaryAddInput in;
    in.major = m_nMajor;
    in.level = m_nLevel;
    in.copiesMode = m_bCopiesMode != 0;
    in.addPublishers = COpisSubDlg::CatalogOption(CProgramSettings::CAT_ADD_PUBLISHERS) == 1;
    in.addPlaces = COpisSubDlg::CatalogOption(CProgramSettings::CAT_ADD_PLACES) == 1;
    in.addResponsibility = COpisSubDlg::CatalogOption(CProgramSettings::CAT_ADD_RESPONSIBILITY) == 1;
    // Separates three cases: a page not used by this type leaves the defaults, a page never opened
    // is only marked present, and an opened one adds its own offer. A page that was not created
    // has no controls to ask.
    auto state = [this](const COpisSubDlg* page, DictionaryAddPage& out) {
        if (!page || IndexOf(page) < 0)
            return;
        out.present = true;
        out.shown = page->IsCreated();
        if (out.shown)
            page->DictionaryOffer(out);
    };
    state(m_headingsPage, in.periodicalTitle);
    state(m_titlePage, in.title);
    state(m_titleTabsPage, in.coPublishedTabs);
    state(m_volumePage, in.volume);
    // Left null where a type has no such page; state then returns at once and the defaults remain.
    const COpisSubDlg* publication = nullptr;
    const COpisSubDlg* volumePublication = nullptr;
    // Must agree with the publication pages BuildPages adds for each type, since state passes over
    // a page that is not in m_pages.
    switch (m_nMajor) {
    case 1: publication = m_extentPage[0], volumePublication = m_extentPage[1]; break;
    case 2: publication = m_playbackPage[0], volumePublication = m_playbackPage[1]; break;
    case 3: publication = m_extentPage[0]; break;
    case 4:
    case 5: publication = m_carrierPage; break;
    case 6: {
        const COpisSubDlg* levelPages[] = {m_articleSourcePage, m_chapterPage, m_hostItemPage, m_volumePublicationPage};
        if (m_nLevel >= 0 && m_nLevel <= 3)
            publication = levelPages[m_nLevel];
        break;
    }
    case 7: publication = m_numberingPage; break;
    default: break;
    }
    state(publication, in.publication);
    state(volumePublication, in.volumePublication);
    // Only the item marks are taken over from this page; the rest of the temporary is dropped.
    if (m_nMajor == 5 && m_nLevel == 1) {
        DictionaryAddPage items;
        state(m_coPublishedPage, items);
        in.coPublishedMarks = items.itemMarks;
    }
    return in;
}

void CDescriptionEditorDlg::OnSave()
{
    if (m_bCopiesMode)
        return;
    // 1. The page in view into the description.
    if (COpisSubDlg* current = CurrentPage())
        current->SaveFields();

    // 2. The non-filing characters must leave some of the title proper.
    const int type = m_opis.typeCode;
    // Type codes from 60 to 80 skip this test, so 12 and 82 are checked but 62 and 71 are not.
    // With a title of 3 characters an indicator of "2" passes and "3" is refused; 0 or a text
    // without a number passes as well.
    if (type < 60 || type > 80) {
        const int skip = LeadingNumber(m_opis.titleSkipChars);
        if (skip > 0 && skip >= m_opis.title.size()) {
            VeyMessageBox(QStringLiteral("Ilość znaków wskaźnika nie może być równa lub wyższa ilości znaków w tytule!"),
                          Vey::MB_OK);
            const int index = IndexOf(m_titlePage);
            if (index >= 0 && ShowPage(index)) {
                m_nCurrent = index;
                m_titlePage->FocusIndicator();
            }
            return;
        }
    }

    if (m_opis.isNew || m_opis.isCopy) {
        // 3. A new description, or one saved as new.
        if (VeyMessageBox(QStringLiteral("Czy zapisać opis ?"), Vey::MB_YESNO) != Vey::IDYES)
            return;
        // Worked out before the save, from m_opis and the pages as they stand now; the saver
        // receives the steps together with the description.
        const QList<DictionaryAddStep> steps = DictionaryAutoAdd::Plan(m_opis, DictionaryInput());
        QString version;
        // On any other result the window stays open and m_opis keeps what was entered.
        if (m_saver.Save(m_opis, steps, version) != DescriptionSaver::Result::Saved)
            return;
        m_rowVersion = version;
        m_savedHere = true;
        // Kept in a variable because the loads below refill m_opis.
        const int savedId = m_opis.GetId();
        // Asks for a next volume when the description has two levels or carries a volume number:
        // type 12 always asks, type 11 only with a number filled in, and type 81 never.
        if (type < 60 && (m_nLevel == 2 || !m_opis.volumeNumber.isEmpty())) {
            const QString question = QStringLiteral("Czy chcesz opracować opis ") +
                                     (m_nMajor == 1 ? QStringLiteral("kolejnego tomu?") : QStringLiteral("kolejnej części?"));
            if (VeyMessageBox(question, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES) {
                // A count above 0 keeps the window open at the end of this branch.
                ++m_nContinuation;
                m_opis.linesPreset = false;
                if (!LoadedWhole(m_opis.Load(savedId, m_mainConnection, 0), savedId)) {
                    // Accepted although the reload failed, because the description before it was
                    // saved.
                    done(QDialog::Accepted);
                    return;
                }
                // The reloaded record is the one just stored; marking it as a copy makes the next
                // save create a new description instead of rewriting it.
                m_opis.isCopy = true;
                m_rowVersion.clear();
            } else {
                m_nContinuation = 0;
            }
        }
        if (m_nMajor == 6) {
            if (VeyMessageBox(QStringLiteral("Czy chcesz wykonać kolejny opis?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) ==
                Vey::IDNO) {
                done(QDialog::Accepted);
                return;
            }
            m_opis.linesPreset = false;
            if (!LoadedWhole(m_opis.Load(savedId, m_mainConnection, 1), savedId)) {
                done(QDialog::Accepted);
                return;
            }
            m_rowVersion.clear();
            return;
        }
        // Reached with 0 when no next volume was asked for or the user declined; otherwise the
        // editor stays open on the reloaded description.
        if (m_nContinuation == 0)
            done(QDialog::Accepted);
        return;
    }

    // 4. A stored description being modified.
    const QList<DictionaryAddStep> steps = DictionaryAutoAdd::Plan(m_opis, DictionaryInput());
    // Uses the row version kept from the load or from an earlier save in this window. If the save
    // does not succeed, the editor stays open with the edits.
    if (m_saver.Save(m_opis, steps, m_rowVersion) != DescriptionSaver::Result::Saved)
        return;
    m_savedHere = true;
    if (m_nMajor == 6) {
        if (VeyMessageBox(QStringLiteral("Czy chcesz wykonać kolejny opis?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) ==
            Vey::IDNO) {
            done(QDialog::Accepted);
            return;
        }
        // Starts the next description the way StartNew does, whereas the branch for new
        // descriptions reloads the record it has just saved.
        m_opis.SetNewType(m_nMajor, m_nLevel, m_mainConnection);
        m_rowVersion.clear();
        return;
    }
    done(QDialog::Accepted);
}

// Overrides QDialog's slot, so Esc and the window's close button come here as well as "Zamknij".
void CDescriptionEditorDlg::reject()
{
    if (m_bCopiesMode) {
        QDialog::reject();
        return;
    }
    if (StoredAndUnchanged()) {
        QDialog::reject();
        return;
    }
    const int answer = VeyMessageBox(QStringLiteral("Czy na pewno chcesz anulować?"), Vey::MB_DISCARD_QUESTION);
    // An answer of 0 closes the window just as IDYES does; any other answer leaves the editor
    // open.
    if (answer == Vey::IDYES || answer == 0)
        QDialog::reject();
}

bool CDescriptionEditorDlg::StoredAndUnchanged()
{
    // Stored by this window: saved here, or saved by the copies page before its first copy.
    const int id = m_opis.GetId();
    // An existing description not saved in this window is never compared. Opened with id 57 and
    // left alone, it still leads to the question; one that got id 58 from the copies page is
    // compared, because the id changed.
    if (m_opis.isNew || m_opis.isCopy || id <= 0 || (!m_savedHere && id == m_idAtStart))
        return false;
    // Brings in what was just typed on the page in view, which the comparison would otherwise
    // miss.
    if (COpisSubDlg* current = CurrentPage())
        current->SaveFields();
    // Everything the save would write, compared without writing: the record build of a comparison adds
    // no heading, and the columns outside the record text (the book kind) count as well.
    Opis stored;
    // Reads into a separate object, so m_opis is not disturbed. A failed or partial read counts as
    // changed, and reject then asks.
    return stored.Load(id, m_mainConnection, 0) == Loaded::Row && stored.ReadWhole() &&
           stored.ContentForComparison() == m_opis.ContentForComparison();
}

void CDescriptionEditorDlg::OnMoveCopies()
{
    // Calls the base class directly, so the window closes as rejected without the comparison or
    // the question in this class's reject.
    QDialog::reject();
}
