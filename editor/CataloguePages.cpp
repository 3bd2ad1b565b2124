/*
 * Gives COpisSubDlg one factory for each TPL_ constant listed here, so that a description editor
 * can create a page from its constant alone. Control comes back later: a factory runs when a page
 * is wanted and returns a new object of the matching class. The page headers are included here
 * because new needs the complete class.
 */
#include "CataloguePages.h"

#include "CCartographicSubDlg.h"
#include "CCoPublishedSubDlg.h"
#include "CDescriptionEditorDlg.h"
#include "CNotesPages.h"
#include "CPublicationPages.h"
#include "CSubjectHeadingsSubDlg.h"
#include "CUniformTitleSubDlg.h"

void RegisterCataloguePages()
{
    using E = CDescriptionEditorDlg;
    // The lambdas capture nothing, so an entry depends on no object that must outlive this call. A
    // new page class needs its header above and a line here that pairs it with its own constant.
    COpisSubDlg::RegisterPage(E::TPL_BOOK_NOTES, [] { return new CBookNotesSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_NOTES_ISBN, [] { return new CNotesIsbnSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_NOTES, [] { return new CNotesSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_PUBLISHER_NUMBER, [] { return new CPublisherNumberSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_PERIODICAL_NOTES, [] { return new CPeriodicalNotesSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_EXTENT, [] { return new CExtentSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_PLAYBACK, [] { return new CPlaybackSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_CARRIER, [] { return new CCarrierSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_VERSION, [] { return new CVersionSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_NUMBERING, [] { return new CNumberingSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_ARTICLE_SOURCE, [] { return new CArticleSourceSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_CHAPTER, [] { return new CChapterSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_HOST_ITEM, [] { return new CHostItemSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_VOLUME_PUBLICATION, [] { return new CVolumePublicationSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_SUBJECT_HEADINGS, [] { return new CSubjectHeadingsSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_CARTOGRAPHIC, [] { return new CCartographicSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_UNIFORM_TITLE, [] { return new CUniformTitleSubDlg; });
    COpisSubDlg::RegisterPage(E::TPL_CO_PUBLISHED, [] { return new CCoPublishedSubDlg; });
}
