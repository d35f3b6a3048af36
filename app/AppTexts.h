// SPDX-License-Identifier: MIT
// The program's fixed texts (title, open dialog, question), its pictures and its help location.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace apptexts {

/// The application title: the main window's caption and the caption of every message box.
inline const QString kApplicationTitle = QStringLiteral("Varden's Quillon to ADIF Converter v1.0");
/// The open dialog's title; the odd capitals are the program's own.
inline const QString kOpenDialogTitle = QStringLiteral("Varden's QUIllon to ADIF Converter v1.0 Open Dialog");
/// One filter entry.  Both letter cases, because Linux file names are case-sensitive and
/// Quillon names its logs in capitals (QUILLON.DBF).
inline const QString kOpenDialogFilter = QStringLiteral("DBF Files (*.dbf *.DBF)");
inline const QString kDeleteQuestion = QStringLiteral("Delete record?");
/// Shown once when a log opens read-only because it cannot be opened for writing; %1 is
/// the table's path.
inline const QString kReadOnlyNotice =
    QStringLiteral("The log %1 cannot be opened for writing (a read-only medium or no write permission), so "
                   "it is open read-only: you can look through it and convert it, but not change it.");
/// The grid's answer to any change in a read-only log.
inline const QString kReadOnlyRefusal =
    QStringLiteral("This log is open read-only and cannot be changed. To edit it, copy the .DBF and .DBT "
                   "files to a folder you can write to and open the copy.");
/// The save dialog's title when the ADIF file cannot be written beside the table.
inline const QString kSaveAdifTitle =
    QStringLiteral("The ADIF file cannot be written beside the log - save it elsewhere");
inline const QString kAdifFileFilter = QStringLiteral("ADIF Files (*.adi *.ADI)");
/// A problem of the last check whose record has been deleted since; %1 is its number.
inline const QString kProblemRecordDeleted =
    QStringLiteral("Record %1 has been deleted since the check: it is no longer in the log's view, and the ADIF "
                   "file leaves it out.");

// Finding, sorting and filtering.
/// The find bar's column choice for every column but the memos.
inline const QString kAllColumns = QStringLiteral("All columns");
/// The find bar's word when no record has the text.
inline const QString kNotFound = QStringLiteral("not found");
/// The find bar's word when a search went past the end of the view and on from the top.
inline const QString kWrappedToTop = QStringLiteral("passed the end, went on from the top");
/// The same going backwards.
inline const QString kWrappedToBottom = QStringLiteral("passed the top, went on from the end");
/// The find bar's button that shows only the records with the text.
inline const QString kFilterButton = QStringLiteral("Filter");
/// The grid's context-menu entry that shows only the records with the current cell's value.
inline const QString kShowOnlyThisValue = QStringLiteral("Show only this value");
/// The check list's entry that shows only the records with problems.
inline const QString kShowOnlyProblems = QStringLiteral("Show only records with problems");
/// The one action that ends a filter.
inline const QString kShowAllRecords = QStringLiteral("Show all records");
/// The mark that a filter is on: %1 records shown of %2.
inline const QString kFilterMark = QStringLiteral("Filter on: %1 of %2 records shown");
/// The check list's check box that leaves warnings out of the list.
inline const QString kHideWarnings = QStringLiteral("Hide warnings");
/// The progress of a sort, a filter or a find that takes a while, and its button.
inline const QString kProgressSorting = QStringLiteral("Sorting the log...");
inline const QString kProgressFiltering = QStringLiteral("Filtering the log...");
inline const QString kProgressFinding = QStringLiteral("Searching the log...");
inline const QString kProgressStop = QStringLiteral("Stop");

}  // namespace apptexts

/// The help collection's path, fixed when the program is built.
QString HelpCollectionPath();
/// Where the program looks for its help collection, in order: beside the program in a
/// build tree (help/quillon2adif.qhc), then where an installed tree keeps it relative to
/// the program (../share/quillon2adif/ from the program's folder, so an installed tree
/// can be moved), then the path fixed when the program was built.
QStringList HelpCollectionCandidates(const QString& programDir);
/// The first candidate that is a readable file; when none is, the fixed path, which the
/// help window then names as missing.
QString FindHelpCollection(const QString& programDir);
/// The program's icon, drawn for each size it is shown at.
QIcon ProgramIcon();
/// A tool-bar picture by name ("open", "close", "convert", "help", "about", "close-small").
QIcon ButtonPicture(const QString& name);
