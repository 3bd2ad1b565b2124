/*
 * Each function here builds its dialog on the stack, fills in its settings, and only then passes
 * it to RunCollectionReportDialog, so the settings have to be complete before that call.
 * RunDescriptionCount chains two dialogs, the first supplying a setting of the second.
 */
#include "CollectionReportsEntry.h"

#include "CCopyCountDlg.h"
#include "CRangeChoiceDlg.h"
#include "CStatParamsDlg.h"
#include "CollectionReportHooks.h"

void RunCollectionValueReport(QWidget* parent, int withdrawalsMode)
{
    CRangeChoiceDlg dlg(parent);
    dlg.m_nReportKind = CRangeChoiceDlg::ValueReport;
    // Any non-zero mode is stored as 1, so a caller passing 2 gets the same report as one passing
    // 1.
    dlg.m_nWithdrawalsMode = withdrawalsMode ? 1 : 0;
    RunCollectionReportDialog(dlg);
}

void RunCollectionStructureReport(QWidget* parent)
{
    CRangeChoiceDlg dlg(parent);
    dlg.m_nReportKind = CRangeChoiceDlg::StructureReport;
    dlg.m_nWithdrawalsMode = 0;
    RunCollectionReportDialog(dlg);
}

void RunDescriptionCount(QWidget* parent)
{
    CStatParamsDlg params(parent);
    CCopyCountDlg counts(parent);
    if (RunCollectionReportDialog(params) != QDialog::Accepted)
        return;
    // This must come before the second run, since the choice is known only once the first dialog
    // was accepted.
    counts.m_nIncludeWithdrawn = params.m_nIncludeWithdrawn;
    RunCollectionReportDialog(counts);
}

void RunHeadingCopyCount(QWidget* parent, int headingId, const QString& occurrenceTable, const QString& occurrenceKey,
                         const QString& headingKey, const QString& headingText, const QString& filter)
{
    CCopyCountDlg dlg(parent);
    dlg.SetScope(0);
    dlg.SetHeadingId(headingId);
    dlg.m_strFilter = filter;
    dlg.SetOccurrenceTable(occurrenceTable);
    dlg.SetOccurrenceKey(occurrenceKey);
    dlg.SetHeadingKey(headingKey);
    dlg.SetHeadingText(headingText);
    RunCollectionReportDialog(dlg);
}
