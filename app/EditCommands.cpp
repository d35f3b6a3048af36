// SPDX-License-Identifier: MIT
// Undo, Redo and Replace in the window.
#include "EditCommands.h"

#include "AnsiText.h"
#include "DBGrid.h"
#include "ErrorDisplay.h"
#include "FormatSettings.h"
#include "FindBar.h"
#include "ReplaceBar.h"
#include "TDbf.h"
#include "UserPrompts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include <functional>

// The object is parented to the window, so it is destroyed with it. The actions, the word label
// and the Replace bar are Qt children of this object, of wordParent and of findBar, and their
// lifetimes follow those parents.
EditCommands::EditCommands(TDbf& dbf, DBGrid& grid, IUserPrompts& prompts, QWidget& window, QWidget& wordParent,
                           FindBar& findBar, FindHooks hooks)
    : QObject(&window), m_dbf(dbf), m_grid(grid), m_prompts(prompts), m_window(window), m_findBar(findBar),
      m_hooks(std::move(hooks))
{
    // Each action is a child of this object but is added to the window below, so its shortcut
    // fires wherever the focus is in the window.
    UndoAction = new QAction(tr("&Undo"), this);
    UndoAction->setObjectName(QStringLiteral("UndoAction"));
    UndoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    UndoAction->setStatusTip(tr("Take back the last change to the log"));
    RedoAction = new QAction(tr("&Redo"), this);
    RedoAction->setObjectName(QStringLiteral("RedoAction"));
    RedoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    RedoAction->setStatusTip(tr("Make the last change taken back again"));
    ReplaceAction = new QAction(tr("R&eplace..."), this);
    ReplaceAction->setObjectName(QStringLiteral("ReplaceAction"));
    ReplaceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    ReplaceAction->setStatusTip(tr("Replace a text in one column or in all, in one record or in every one"));
    // All three actions start disabled because no log is open yet; logOpened enables them when the
    // dataset can be modified.
    for (QAction* action : {UndoAction, RedoAction, ReplaceAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(false);
        window.addAction(action);
    }
    connect(UndoAction, &QAction::triggered, this, &EditCommands::undo);
    connect(RedoAction, &QAction::triggered, this, &EditCommands::redo);
    connect(ReplaceAction, &QAction::triggered, this, &EditCommands::showReplace);

    Word = new QLabel(&wordParent);
    Word->setObjectName(QStringLiteral("EditWord"));
    Word->setWordWrap(true);
    Word->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // After the find bar's status word, before its close button.
    Replace = new ReplaceBar(&findBar);
    Replace->hide();
    // at is the status label's place in the row: label 0, text 1, column 2, Previous 3, Next 4,
    // Filter 5, status 6. Replace goes in at 7, ahead of the stretch and the close button, with
    // twice the stretch of the find text.
    const int at = findBar.row()->indexOf(findBar.statusLabel());
    findBar.row()->insertWidget(at + 1, Replace, 2);
    // Every change to the find text is passed on to the Replace bar, so the two bars stay in step
    // while the user types.
    connect(findBar.textEdit(), &QLineEdit::textChanged, Replace, &ReplaceBar::setFindText);
    connect(Replace, &ReplaceBar::replaceRequested, this, &EditCommands::replaceCurrent);
    connect(Replace, &ReplaceBar::replaceAllRequested, this, &EditCommands::replaceAll);
}

// RunGuarded catches Exception and std::exception from body and shows them through m_prompts over
// the window. An engine failure ends the command there and leaves the word as it was.
void EditCommands::run(const std::function<void()>& body)
{
    RunGuarded(m_prompts, &m_window, body);
}

void EditCommands::say(const QString& text)
{
    Word->setText(text);
    Word->setToolTip(text);
}

void EditCommands::logOpened()
{
    // One test decides all three actions: a read-only log gets no Undo, Redo or Replace, whatever
    // its history holds.
    const bool writable = m_dbf.CanModify();
    UndoAction->setEnabled(writable);
    RedoAction->setEnabled(writable);
    ReplaceAction->setEnabled(writable);
    say(QString());
}

void EditCommands::logClosed()
{
    UndoAction->setEnabled(false);
    RedoAction->setEnabled(false);
    ReplaceAction->setEnabled(false);
    say(QString());
    // Hiding Replace here means a new log starts with only the find bar, until Ctrl+H shows
    // Replace again.
    Replace->hide();
}

void EditCommands::addMenuEntries(QMenu* menu)
{
    // This is the same test as in showReplace: with no log or a read-only one, the menu gets no
    // entries at all.
    if (!m_dbf.Active() || !m_dbf.CanModify())
        return;
    // Entries of the menu's own, naming the step: the window's actions stay enabled for
    // their shortcuts whatever the menu showed.  The shortcut is shown after a tab.
    const UndoStep* undo = m_dbf.History().NextUndo();
    // NextUndo and NextRedo are null when there is no step in that direction. The entry is then
    // disabled and its caption carries no label; with a step labelled X, the caption is "&Undo X"
    // followed by the shortcut.
    const UndoStep* redo = m_dbf.History().NextRedo();
    QAction* undoEntry = menu->addAction(
        (undo ? tr("&Undo %1").arg(EngineText(undo->Label())) : tr("&Undo")) + QStringLiteral("\tCtrl+Z"));
    undoEntry->setObjectName(QStringLiteral("undoEntry"));
    undoEntry->setEnabled(undo != nullptr);
    // The entries call the same slots as the window's actions, so replay's checks apply either
    // way.
    connect(undoEntry, &QAction::triggered, this, &EditCommands::undo);
    QAction* redoEntry = menu->addAction(
        (redo ? tr("&Redo %1").arg(EngineText(redo->Label())) : tr("&Redo")) + QStringLiteral("\tCtrl+Y"));
    redoEntry->setObjectName(QStringLiteral("redoEntry"));
    redoEntry->setEnabled(redo != nullptr);
    connect(redoEntry, &QAction::triggered, this, &EditCommands::redo);
    QAction* replaceEntry = menu->addAction(tr("R&eplace...") + QStringLiteral("\tCtrl+H"));
    replaceEntry->setObjectName(QStringLiteral("replaceEntry"));
    connect(replaceEntry, &QAction::triggered, this, &EditCommands::showReplace);
}

void EditCommands::undo()
{
    replay(true);
}

void EditCommands::redo()
{
    replay(false);
}

void EditCommands::replay(bool undo)
{
    run([&] {
        if (!m_dbf.Active())
            return;
        // A pending edit is posted first: undo then takes back what was just typed.
        m_dbf.CheckBrowseMode();
        // This is tested after CheckBrowseMode, so an edit posted just now already counts as a
        // step that can be undone.
        const bool any = undo ? m_dbf.History().CanUndo() : m_dbf.History().CanRedo();
        if (!any) {
            say(undo ? tr("Nothing to undo.") : tr("Nothing to redo."));
            return;
        }
        // Undo and Redo return the label of the step they replayed; EngineText reads it as UTF-8,
        // falling back to ANSI.
        const QString label = EngineText(undo ? m_dbf.Undo() : m_dbf.Redo());
        QString text = undo ? tr("Undone: %1.").arg(label) : tr("Redone: %1.").arg(label);
        // A nonzero dropped count adds a warning to the word that the oldest changes are gone.
        if (m_dbf.History().TakeDroppedCount() > 0)
            text += tr(" The oldest changes can no longer be undone.");
        say(text);
    });
}

void EditCommands::showReplace()
{
    if (!m_dbf.Active() || !m_dbf.CanModify())
        return;
    Replace->show();
    // The hook is optional; without it the Replace part is shown, but the find bar is not brought
    // up by this object.
    if (m_hooks.showFindBar)
        m_hooks.showFindBar();
}

ReplaceRequest EditCommands::request() const
{
    ReplaceRequest r;
    // Both texts go through ToAnsi, into the same std::string form that ReplaceText gets from
    // DisplayText.
    r.find = ToAnsi(m_findBar.text());
    r.replacement = ToAnsi(Replace->replacementText());
    // The value -1 means all columns, as FindBar::column gives it.
    r.field = m_findBar.column();
    r.wholeValue = Replace->wholeValue();
    return r;
}

void EditCommands::replaceCurrent()
{
    run([&] {
        if (!m_dbf.Active())
            return;
        const ReplaceRequest r = request();
        // The pending edit is posted first, so the replace works on the stored value and the Edit
        // below starts from browse mode.
        m_dbf.CheckBrowseMode();
        const int recNo = m_dbf.RecNo();
        const int column = m_grid.currentColumn();
        QString done;
        // This needs a current record and a column within the fields; otherwise done stays empty,
        // say clears the word, and findNext still runs.
        if (recNo > 0 && column >= 0 && column < m_dbf.FieldCount()) {
            TField& field = m_dbf.Fields(column);
            // With all columns chosen, the current cell is searched unless its field is a memo;
            // with one column, only when the cursor is in it. For example, r.field 3 with column 5
            // searches nothing and only moves on.
            const bool looked = r.field < 0 ? field.DataType() != TFieldType::ftMemo : r.field == column;
            // The letter rules of the log's ANSI code page are handed to ReplaceText.
            const LetterCase letters(m_dbf.CodePages().Ansi);
            const std::optional<std::string> text =
                looked ? ReplaceText(field.DisplayText(), r, letters) : std::nullopt;
            if (text) {
                m_dbf.Edit();
                // If SetAsString or Post throws, Cancel drops the half-made edit and the rethrow
                // reaches run's error display. findNext is then skipped.
                try {
                    field.SetAsString(*text);
                    m_dbf.Post();
                } catch (...) {
                    m_dbf.Cancel();
                    throw;
                }
                done = tr("Replaced in record %1.").arg(recNo);
            }
        }
        say(done);
        // On to the next match, in the order the grid shows (the find bar says how it went).
        if (m_hooks.findNext)
            m_hooks.findNext();
    });
}

void EditCommands::replaceAll()
{
    run([&] {
        if (!m_dbf.Active())
            return;
        const ReplaceRequest r = request();
        // viewRecords gives the records while a sort or filter is on. nullopt passes nullptr,
        // which plans over the whole log.
        const std::optional<std::vector<std::int32_t>> view =
            m_hooks.viewRecords ? m_hooks.viewRecords() : std::nullopt;
        // Planning checks every new value before anything is written, so one refusal leaves the
        // log untouched.
        const ReplacePlan plan = m_dbf.PlanReplaceAll(r, view ? &*view : nullptr);
        if (plan.refusedCount > 0) {
            QStringList lines;
            for (const ReplaceRefusal& refusal : plan.refused)
                lines << tr("Record %1, %2: \"%3\": %4")
                             .arg(refusal.recNo)
                             .arg(QString::fromStdString(refusal.field), FromAnsi(refusal.value),
                                  EngineText(refusal.reason));
            // A screenful; the rest is counted.
            constexpr qsizetype kListed = 20;
            // For example, 25 refusals keep 20 lines and add "... and 5 more". If refused held
            // only 3 of 25, all 3 are listed, with "... and 22 more".
            if (lines.size() > kListed)
                lines.erase(lines.begin() + kListed, lines.end());
            if (plan.refusedCount > static_cast<std::int64_t>(lines.size()))
                lines << tr("... and %1 more").arg(plan.refusedCount - static_cast<std::int64_t>(lines.size()));
            const QString text =
                plan.refusedCount == 1
                    ? tr("Replace all changed nothing: 1 value would not fit its field.")
                    : tr("Replace all changed nothing: %1 values would not fit their fields.").arg(plan.refusedCount);
            say(text);
            // The list is the answer to the command: a plain message names the records.
            m_prompts.showPlainMessage(&m_window, text + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
            return;
        }
        if (plan.records.empty()) {
            say(tr("Nothing to replace."));
            return;
        }
        // Fits decides whether the history can keep a step of undoBytes. If it cannot, the user
        // must agree, because this step and every earlier one would be lost.
        bool undoable = m_dbf.History().Fits(plan.undoBytes);
        if (!undoable &&
            !m_prompts.askYesNo(
                &m_window,
                tr("Replace all would change %1 records, more than the undo history can keep (%2 MB): this "
                   "change could not be undone, nor any change before it. The backup %3 keeps the log as it "
                   "was before this session's first change. Replace all anyway?")
                    .arg(plan.records.size())
                    .arg(m_dbf.History().Limit() / (1024 * 1024))
                    .arg(QFileInfo(QString::fromStdString(m_dbf.BackupFileName())).fileName())))
            return;
        // The word uses result.undoable, which is what the apply reports, not the flag passed in.
        const TDbf::ReplaceResult result = m_dbf.ApplyReplaceAll(r, plan, undoable);
        // A single record gets its own wording; for example, 7 records gives "Replace all changed
        // 7 records."
        QString text = result.records == 1 ? tr("Replace all changed 1 record.")
                                           : tr("Replace all changed %1 records.").arg(result.records);
        if (!result.undoable)
            text += tr(" It cannot be undone.");
        say(text);
    });
}
